#pragma once
// The file tree's Git marks: each file's state in the working folder, and the folders that hold
// changes, as one map looked up by full path. Plain values, made on a worker thread.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace tavri {

// Ordered by weight: a folder shows the heaviest mark of what it holds.
enum class TreeMark : quint8 {
    None,
    Ignored,
    // A folder that holds changed files (its own entry is no file).
    HoldsChanges,
    // A change wholly in the index: a modification, or a new file added.
    Staged,
    Added,
    Renamed,
    New,
    Deleted,
    Modified,
    // A folder that holds a conflicted file.
    HoldsConflicts,
    Conflicted,
};

class TreeMarkMap {
public:
    // `files`: paths relative to `work_folder` ("/" separated; a folder that is ignored as a whole
    // ends in "/") with their marks.
    TreeMarkMap(const QString& work_folder, const QList<QPair<QString, TreeMark>>& files);
    TreeMarkMap() = default;

    // The mark of the file or folder at the full path `path`: its own, that of the folders with
    // changes, Ignored below an ignored folder, None elsewhere.
    TreeMark mark_of(const QString& path) const;
    const QString& work_folder() const { return work_; }
    bool isEmpty() const { return marks_.isEmpty(); }
    qsizetype size() const { return marks_.size(); }

private:
    QString work_;
    QHash<QString, TreeMark> marks_;
    // Full paths of folders ignored as a whole (without the final "/").
    QList<QString> ignored_folders_;
};

// The marks of the repository whose working folder holds `folder` (empty outside one), with the
// path of its Git folder (".git") in `git_folder`. Opens a handle of its own: runs on a worker.
TreeMarkMap tree_marks_of(const QString& folder, QString* git_folder);

// The letter shown beside a file for `mark` ("M", "U", "A", "C", "D", "R"; a staged modification "M"); empty for folders and
// unmarked entries.
QString tree_mark_letter(TreeMark mark);

}  // namespace tavri
