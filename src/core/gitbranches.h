#pragma once
// The branch list of a repository: local and remote-tracking branches with the current one and
// how far each local branch is ahead of or behind what it tracks; creating a branch at the
// current commit and deleting one. Switching is change_branch (gitops.h), with its safety.
#include "gitops.h"

#include <QList>
#include <QString>
#include <functional>

struct git_repository;

namespace tavri {

struct GitBranch {
    // "feature" for a local branch, "origin/feature" for a remote-tracking one.
    QString name;
    bool remote = false;
    bool current = false;
    // The branch a local one tracks ("origin/feature"); empty when none.
    QString upstream;
    // Commits on this branch and not on its upstream, and the other way round.
    int ahead = 0;
    int behind = 0;
    // True when every commit of the branch is in HEAD's history.
    bool merged = false;
};

// Local branches first, then remote-tracking ones, each group by name. A remote's "HEAD" alias
// is left out. `error` says why the list is empty when it cannot be read.
QList<GitBranch> list_branches(git_repository* repository, QString* error = nullptr);

// Makes local branch `name` at the commit HEAD stands on, and stands HEAD on it when `switch_to`.
// The working folder and the index stay as they are (the commit is the same).
GitResult create_branch(git_repository* repository, const QString& name, bool switch_to);

// Deletes local branch `name`. The current branch is refused; a branch whose commits HEAD does
// not have asks `confirm_unmerged` first, and without consent stays.
GitResult delete_branch(git_repository* repository, const QString& name,
                        const std::function<bool(const QString& name)>& confirm_unmerged);

}  // namespace tavri
