#pragma once
// The state of each changed, new or ignored file of a repository, as the file tree and the
// commit dialog show it. A pure function of the repository on disk: it opens a handle of its
// own, so it can run on a worker thread with the folder's path as its only input.
#include <QList>
#include <QString>

namespace tavri {

enum class GitState {
    Modified,    // content or type differs from the last commit (not yet, or not wholly, staged)
    New,         // untracked, or added to the index and not in the last commit
    Staged,      // a modification that is wholly in the index; the working file matches it
    Conflicted,  // an unresolved merge conflict
    Deleted,     // gone from the working folder or removed from the index
    Ignored,     // matched by an ignore rule
    Renamed,     // staged under a new name (`old_path` holds the former one)
};

struct GitFileState {
    // Relative to the working folder, with '/' separators. An ignored folder is reported once,
    // with a trailing '/', and not file by file; untracked folders are listed file by file.
    QString path;
    GitState state = GitState::Modified;
    // True when the index holds a change of this file against the last commit (also for New,
    // Deleted and Renamed files once added or removed there).
    bool staged = false;
    // The former path of a Renamed file.
    QString old_path;
};

// The states of the files of the repository whose working folder is `work_folder`, in path
// order; files without changes are left out. Empty when the folder is no repository or its
// status cannot be read (then `error`, when given, says why).
QList<GitFileState> git_file_states(const QString& work_folder, QString* error = nullptr);

// The short English name of a state ("modified", "new", ...), for lists and tests.
QString git_state_name(GitState state);

}  // namespace tavri
