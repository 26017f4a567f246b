/*
 * Builds a lookup from full paths to marks, for changed files and the folders above them.
 * tree_marks_of finds the enclosing repository, takes the states from git_file_states, turns each
 * into a mark and passes the pairs to the TreeMarkMap constructor, which spreads them upwards. The
 * comparisons there rely on the order of the TreeMark values.
 */
#include "gittreemarks.h"

#include "gitowned.h"
#include "gitrepo.h"
#include "gitstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

namespace tavri {

TreeMarkMap::TreeMarkMap(const QString& work_folder, const QList<QPair<QString, TreeMark>>& files)
    : work_(work_folder.endsWith(u'/') ? work_folder.chopped(1) : work_folder)
{
    marks_.reserve(files.size() * 2);
    for (const auto& [relative, mark] : files) {
        if (mark == TreeMark::None)
            continue;
        QString full = work_ + u'/' + relative;
        if (full.endsWith(u'/')) {
            full.chop(1);
            // Kept in both places: marks_ answers for the folder itself, ignored_folders_ for what
            // lies below it.
            if (mark == TreeMark::Ignored) {
                ignored_folders_.append(full);
                marks_.insert(full, mark);
                continue;
            }
        }
        TreeMark& own = marks_[full];
        own = std::max(own, mark);
        if (mark == TreeMark::Ignored)
            continue;
        // Every folder on the way up holds a change; stop where one already says as much.
        const TreeMark held = mark == TreeMark::Conflicted ? TreeMark::HoldsConflicts : TreeMark::HoldsChanges;
        // For work_ "/w" and the file "src/a/x.cpp" this marks "/w/src/a" and "/w/src", then ends
        // at the slash after "/w". The early break loses nothing, because the pass that gave a
        // folder such a mark also went on to its parents.
        for (qsizetype slash = full.lastIndexOf(u'/'); slash > work_.size(); slash = full.lastIndexOf(u'/', slash - 1)) {
            TreeMark& folder = marks_[full.left(slash)];
            if (folder >= held)
                break;
            folder = held;
        }
        // The root is updated even after an early break. work_ is empty when the working folder is
        // "/", which then gets no entry.
        if (work_.size() > 0) {
            TreeMark& root = marks_[work_];
            root = std::max(root, held);
        }
    }
}

TreeMark TreeMarkMap::mark_of(const QString& path) const
{
    const auto found = marks_.constFind(path);
    if (found != marks_.constEnd())
        return *found;
    // The separator test keeps "/w/build" from claiming "/w/build2/x".
    for (const QString& folder : ignored_folders_)
        if (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/')
            return TreeMark::Ignored;
    return TreeMark::None;
}

namespace {

TreeMark mark_for(const GitFileState& file)
{
    switch (file.state) {
    case GitState::Modified:
        return TreeMark::Modified;
    case GitState::New:
        return file.staged ? TreeMark::Added : TreeMark::New;
    case GitState::Staged:
        return TreeMark::Staged;
    case GitState::Conflicted:
        return TreeMark::Conflicted;
    case GitState::Deleted:
        return TreeMark::Deleted;
    case GitState::Ignored:
        return TreeMark::Ignored;
    case GitState::Renamed:
        return TreeMark::Renamed;
    }
    return TreeMark::None;
}

}  // namespace

TreeMarkMap tree_marks_of(const QString& folder, QString* git_folder)
{
    git_folder->clear();
    if (!git_library_init())
        return {};
    git_owned::Repository repository;
    // Flags of 0 let libgit2 search the parent folders too, unlike open_repository.
    if (git_repository_open_ext(repository.out(), QFile::encodeName(folder).constData(), 0, nullptr) != 0)
        return {};
    const char* workdir = git_repository_workdir(repository);
    // A bare repository has no working folder to mark.
    if (!workdir)
        return {};
    const QString work = QDir::cleanPath(QFile::decodeName(workdir));
    // The tree names files under `folder` as it was given (links on the way kept): name the
    // working folder the same way.
    QString shown_work = work;
    // Example: "/home/link" links to "/data/w" and `folder` is "/home/link/src". Then `below` is
    // "src", and chopping its 3 characters and the slash gives "/home/link". When `folder` does
    // not end in `below`, the name from libgit2 is kept.
    const QString below = QDir(QFileInfo(work).canonicalFilePath()).relativeFilePath(QFileInfo(folder).canonicalFilePath());
    if (below == QLatin1String("."))
        shown_work = folder;
    else if (!below.startsWith(QLatin1String("..")) && folder.endsWith(u'/' + below))
        shown_work = folder.chopped(below.size() + 1);
    *git_folder = QDir::cleanPath(QFile::decodeName(git_repository_path(repository)));
    QList<QPair<QString, TreeMark>> files;
    // If the status cannot be read there are no files, so the map comes out empty although
    // git_folder is set.
    for (const GitFileState& file : git_file_states(work))
        files.append({file.path, mark_for(file)});
    return TreeMarkMap(shown_work, files);
}

QString tree_mark_letter(TreeMark mark)
{
    switch (mark) {
    case TreeMark::Modified:
        return QStringLiteral("M");
    case TreeMark::New:
        return QStringLiteral("U");
    case TreeMark::Staged:
        return QStringLiteral("M");
    case TreeMark::Added:
        return QStringLiteral("A");
    case TreeMark::Conflicted:
        return QStringLiteral("C");
    case TreeMark::Deleted:
        return QStringLiteral("D");
    case TreeMark::Renamed:
        return QStringLiteral("R");
    default:
        return QString();
    }
}

}  // namespace tavri
