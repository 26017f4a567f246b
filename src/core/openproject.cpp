/*
 * Holds one project's folder, record and optional repository handle; opening another project or
 * closing frees the handle held before.
 */
#include "openproject.h"

#include "gitrepo.h"
#include "projectfile.h"

namespace tavri {

OpenProject::~OpenProject()
{
    free_repository(repository_);
}

void OpenProject::open(const QString& folder, Json record, bool with_git)
{
    folder_ = folder;
    record_ = std::move(record);
    free_repository(repository_);
    // The flag is read from the record stored above, so that assignment must come first; without
    // git the handle is null.
    repository_ = with_git && project_git_flag(*record_) ? open_repository(folder) : nullptr;
}

void OpenProject::close()
{
    record_.reset();
    folder_.clear();
    free_repository(repository_);
    repository_ = nullptr;
}

std::optional<QString> OpenProject::member(const char* key) const
{
    return record_ ? project_member(*record_, key) : std::nullopt;
}

QString OpenProject::name() const
{
    return member("name").value_or(QString());
}

}  // namespace tavri
