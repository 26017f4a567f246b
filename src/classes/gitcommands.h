#pragma once
// The Git commands beyond the menu's seven: the commit dialog (which Commit opens), Fetch and
// Pull from the tracking remote, the branch list, the conflict list after a merge that stopped,
// and Next / Previous conflict in the current editor; each tab shows the conflict blocks of its file. They sit in the Git menu after its own
// entries and reach the main window through its face only.
#include "gitops.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <functional>

class WindowFace;
struct git_repository;

class GitCommands : public QObject {
    Q_OBJECT

public:
    // What the window lends: the open project's repository (none without one) and the file
    // tree's selection (full paths).
    struct Sources {
        std::function<git_repository*()> repository;
        std::function<QStringList()> selection;
    };
    GitCommands(WindowFace* window, QMenu* git_menu, Sources sources);

    // The commit dialog: what the tree's selection and the index offer, checked, and a message.
    void show_commit_dialog();
    // Says how merging `name` went; when it stopped on conflicts, offers to write them into the
    // files and then lists them.
    void settle_merge(const QString& name, const tavri::GitResult& result);
    void fetch();
    void pull();
    void show_branches();
    void show_conflicts();
    // Selects the next (or previous) conflict block of the current editor, round the ends.
    void go_to_conflict(bool forward);

    QAction* fetch_btn() const { return fetch_btn_; }
    QAction* pull_btn() const { return pull_btn_; }
    QAction* branches_btn() const { return branches_btn_; }
    QAction* conflicts_btn() const { return conflicts_btn_; }
    QAction* next_conflict_btn() const { return next_conflict_btn_; }
    QAction* previous_conflict_btn() const { return previous_conflict_btn_; }

private:
    void relabel();
    // The repository when Git can be used and a project has one; else none.
    git_repository* repository() const;
    // The repository's folder of its own (".git"), which a worker opens anew.
    QString repository_path() const;
    // Runs a fetch from the tracking remote behind the progress dialog titled `title`.
    tavri::GitResult fetch_with_progress(const QString& title);

    WindowFace* window_;
    Sources sources_;
    QAction* fetch_btn_ = nullptr;
    QAction* pull_btn_ = nullptr;
    QAction* branches_btn_ = nullptr;
    QAction* conflicts_btn_ = nullptr;
    QAction* next_conflict_btn_ = nullptr;
    QAction* previous_conflict_btn_ = nullptr;
};
