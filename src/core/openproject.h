#pragma once
// The project the window has open: its record, its folder and, when the record says the folder is
// a Git repository, a handle for that repository. Nothing is open at first.
#include "jsontext.h"

#include <QString>
#include <optional>

struct git_repository;

namespace tavri {

class OpenProject {
public:
    OpenProject() = default;
    ~OpenProject();
    OpenProject(const OpenProject&) = delete;
    OpenProject& operator=(const OpenProject&) = delete;

    // Takes `record` as the project of `folder`. The Git commands act on this project's repository
    // or on none: a handle kept from the project before would act on a repository the user no
    // longer sees, so it goes, and one is opened when `with_git` and the record says "git" "true"
    // (a folder that says it is a repository but is none opens without a handle).
    void open(const QString& folder, Json record, bool with_git);
    void close();

    bool is_open() const { return record_.has_value(); }
    const std::optional<Json>& record() const { return record_; }
    // The folder as it was opened; empty when no project is open.
    const QString& folder() const { return folder_; }
    git_repository* repository() const { return repository_; }
    // A text member of the record (project_member); nothing without a project.
    std::optional<QString> member(const char* key) const;
    // The record's "name", empty when none.
    QString name() const;

private:
    std::optional<Json> record_;
    QString folder_;
    git_repository* repository_ = nullptr;
};

}  // namespace tavri
