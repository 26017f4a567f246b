#pragma once
// What the commit dialog needs besides the commit itself: which files it offers, taking files
// out of the index again, and the user's name and email.
#include "gitops.h"
#include "gitstatus.h"

#include <QList>
#include <QString>
#include <QStringList>

struct git_repository;

namespace tavri {

// The files a commit offers: every staged one, and each changed file that is `selected` (full
// paths) or lies in a selected folder. Ignored files are never offered; conflicted ones are.
QList<GitFileState> commit_candidates(const QList<GitFileState>& states, const QString& work_folder,
                                      const QStringList& selected);

// Puts the index entries of `paths` (relative) back to HEAD's, leaving the working files alone.
GitResult unstage_paths(git_repository* repository, const QStringList& paths);

// True when a commit would find a user name and email.
bool has_identity(git_repository* repository);
// Stores name and email in the repository's own settings, or in the user's global ones.
GitResult store_identity(git_repository* repository, const QString& name, const QString& email, bool global);

}  // namespace tavri
