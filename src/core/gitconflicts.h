#pragma once
// Resolving a merge by hand: a merge that meets conflicts can write them into the working files
// (with the usual markers) and leave the repository merging; each file is marked resolved once
// its markers are gone, Commit then makes the merge commit, and aborting puts everything back.
#include "gitops.h"

#include <QList>
#include <QString>
#include <QStringList>

struct git_repository;

namespace tavri {

// Merges branch or revision `name` into HEAD and writes the conflicts into the working files:
// the repository is then merging, the conflicted files are named in the result. Refused, with
// nothing changed, when tracked files have uncommitted changes or another operation is going on.
GitResult merge_into_working_tree(git_repository* repository, const QString& name);

// True while a merge waits for its commit.
bool merge_in_progress(git_repository* repository);

// The files with unresolved conflicts in the index, relative to the working folder.
QStringList conflicted_files(git_repository* repository, QString* error = nullptr);

// One conflict block of a text, by line numbers from 0: the "<<<<<<<" line, the "=======" line
// and the ">>>>>>>" line (a "|||||||" base section lies between the first two).
struct ConflictBlock {
    int start = 0;
    int separator = 0;
    int end = 0;
};
QList<ConflictBlock> conflict_blocks(const QString& text);

// Stages the file at `path` (full path) as resolved. Refused while conflict markers remain in
// it; a file the user deleted is staged as deleted.
GitResult mark_resolved(git_repository* repository, const QString& path);

// Ends the merge and puts HEAD's commit back into the index and the working folder; files that
// the merge added are removed again.
GitResult abort_merge(git_repository* repository);

}  // namespace tavri
