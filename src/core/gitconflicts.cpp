/*
 * Takes a merge from its start to its commit or its abort. Starting one requires a repository with
 * a working folder, no other operation and no tracked changes, and leaves the repository in its
 * merging state even when nothing conflicts. The index then holds the truth about what is
 * unresolved, and it is reread from disk before use. Marking a file resolved scans its text for
 * conflict blocks and stages it when there are none. Aborting resets to HEAD and then deletes the
 * files that the merge brought in.
 */
#include "gitconflicts.h"
#include "paths.h"

#include "gitowned.h"

#include "libgit2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// libgit2's merge under a name of its own: "git_merge" is also the window's Merge command, and a
// reader looking for one should not find the other.
const auto libgit2_merge = [](auto... arguments) { return ::tavri::libgit2().git_merge_(arguments...); };

namespace tavri {

using namespace git_owned;

namespace {

// Reads the libgit2 error text when it runs, so it belongs directly after the failing call.
GitResult failed(const QString& prefix) { return {false, prefix + git_error_text()}; }

// The working folder without a trailing slash, which is why callers add "/" before testing a
// prefix. Empty for a bare repository.
QString root_of(git_repository* repository)
{
    const char* workdir = git_repository_workdir(repository);
    if (!workdir)
        return QString();
    const QString folder = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(QFile::decodeName(workdir)) : folder;
}

// The 1 forces a reread from disk, so staging done by another program is seen. Gives libgit2's
// status, 0 for success.
int fresh(git_repository* repository, Index& index)
{
    const int status = git_repository_index(index.out(), repository);
    return status != 0 ? status : git_index_read(index, 1);
}

}  // namespace

bool merge_in_progress(git_repository* repository)
{
    // The state comes from what git keeps in the repository folder, so a merge begun earlier or by
    // another program counts too.
    return git_repository_state(repository) == GIT_REPOSITORY_STATE_MERGE;
}

QStringList conflicted_files(git_repository* repository, QString* error)
{
    QStringList files;
    Index index;
    ConflictIterator conflicts;
    if (fresh(repository, index) != 0 || git_index_conflict_iterator_new(conflicts.out(), index) != 0) {
        if (error)
            *error = git_error_text();
        return files;
    }
    const git_index_entry *ancestor, *ours, *theirs;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, conflicts) == 0) {
        // A side without the file is null: deleted in ours and changed in theirs leaves `ours`
        // null, and the name comes from `theirs`.
        const git_index_entry* entry = ours ? ours : theirs ? theirs : ancestor;
        const QString file = QString::fromUtf8(entry->path);
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

GitResult merge_into_working_tree(git_repository* repository, const QString& name)
{
    if (git_repository_is_bare(repository))
        return {false, QStringLiteral("Merge failed: the repository has no working folder")};
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return {false, QStringLiteral("Merge failed: another operation is in progress")};
    QString error;
    // An error text means the changes could not be determined; that refuses the merge just as real
    // changes do.
    if (has_tracked_changes(repository, &error) || !error.isEmpty())
        return {false, error.isEmpty() ? QStringLiteral("Merge failed: commit or discard the changes first")
                                       : QStringLiteral("Merge failed: ") + error};
    AnnotatedCommit theirs;
    // Accepts whatever names a commit, such as a branch, a tag or a hash. A bad name ends here,
    // before anything is written.
    if (git_annotated_commit_from_revspec(theirs.out(), repository, name.toUtf8().constData()) != 0)
        return {false, QStringLiteral("No such branch: ") + name};
    const git_annotated_commit* heads[] = {theirs.get()};
    git_merge_options merge_options;
    git_merge_options_init(&merge_options, GIT_MERGE_OPTIONS_VERSION);
    git_checkout_options checkout_options;
    git_checkout_options_init(&checkout_options, GIT_CHECKOUT_OPTIONS_VERSION);
    // Never over a file of the user's: an untracked file in the way stops it before it writes.
    checkout_options.checkout_strategy =
        GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED;
    // Conflicts are not a failure of this call: it returns 0 and records them in the index, where
    // the next step looks for them.
    if (libgit2_merge(repository, heads, 1, &merge_options, &checkout_options) != 0)
        return failed(QStringLiteral("Merge failed: "));
    const QStringList files = conflicted_files(repository);
    if (files.isEmpty())
        return {true, QStringLiteral("Merged without conflicts; Commit completes it")};
    // Unlike the refusals above, this false result leaves the repository merging, with the markers
    // in the files.
    return {false, QStringLiteral("Merge conflict in: ") + files.join(QStringLiteral(", "))};
}

QList<ConflictBlock> conflict_blocks(const QString& text)
{
    QList<ConflictBlock> blocks;
    const QStringList lines = text.split(QLatin1Char('\n'));
    ConflictBlock block;
    enum { Outside, Ours, Theirs } where = Outside;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("<<<<<<<")) && where == Outside) {
            block = {i, -1, -1};
            where = Ours;
        } else if (where == Ours && (line == QLatin1String("=======") || line == QLatin1String("=======\r"))) {
            // The separator has to be the whole line, apart from the "\r" of a CRLF file; a longer
            // row of "=" stays part of our side.
            block.separator = i;
            where = Theirs;
        } else if (where == Theirs && line.startsWith(QLatin1String(">>>>>>>"))) {
            block.end = i;
            blocks.append(block);
            where = Outside;
        }
    }
    return blocks;
}

GitResult mark_resolved(git_repository* repository, const QString& path)
{
    const QString root = root_of(repository);
    const QFileInfo info(path);
    // Only the parent folder is resolved. Resolving the file itself would turn a link into its
    // target, and a deleted file would give no path at all.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString full = join_path(parent.isEmpty() ? info.absolutePath() : parent, info.fileName());
    if (root.isEmpty() || !full.startsWith(root + QLatin1Char('/')))
        return {false, QStringLiteral("Not in the repository: ") + path};
    const QString relative = full.mid(root.size() + 1);
    Index index;
    if (fresh(repository, index) != 0)
        return failed(QStringLiteral("Mark resolved failed: "));
    const QByteArray bytes = relative.toUtf8();
    // exists() follows links and is false for one whose target is gone, hence the separate link
    // test.
    if (info.exists() || info.isSymLink()) {
        // What git stores for a link is its target path, so there is no text to search for
        // markers.
        if (!info.isSymLink()) {
            QFile file(full);
            if (!file.open(QIODevice::ReadOnly))
                return {false, QStringLiteral("Cannot read ") + relative + QStringLiteral(": ") + file.errorString()};
            if (!conflict_blocks(QString::fromUtf8(file.readAll())).isEmpty())
                return {false, QStringLiteral("Conflict markers remain in: ") + relative};
        }
        // Staging by path also drops the conflict entries of that path, which is what makes it
        // resolved.
        if (git_index_add_bypath(index, bytes.constData()) != 0)
            return failed(QStringLiteral("Mark resolved failed: "));
    } else if (git_index_remove_bypath(index, bytes.constData()) != 0) {
        return failed(QStringLiteral("Mark resolved failed: "));
    }
    // Up to here the change is in memory; writing the index makes it visible to git and to the
    // next reread.
    if (git_index_write(index) != 0)
        return failed(QStringLiteral("Mark resolved failed: "));
    return {true, QStringLiteral("Resolved ") + relative};
}

GitResult abort_merge(git_repository* repository)
{
    if (!merge_in_progress(repository))
        return {false, QStringLiteral("No merge in progress")};
    Object head;
    Tree head_tree;
    Index index;
    if (git_revparse_single(head.out(), repository, "HEAD^{commit}") != 0
        || git_commit_tree(head_tree.out(), reinterpret_cast<git_commit*>(head.get())) != 0
        || fresh(repository, index) != 0)
        return failed(QStringLiteral("Abort failed: "));
    // What the merge brought that HEAD does not have: a reset leaves such files behind.
    QStringList added;
    // Collected before the reset, because that replaces the index with HEAD's content. A
    // conflicted path can occur once per stage, so duplicates are skipped.
    for (size_t i = 0; i < git_index_entrycount(index); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        git_tree_entry* in_head = nullptr;
        if (git_tree_entry_bypath(&in_head, head_tree, entry->path) == 0)
            git_tree_entry_free(in_head);
        else if (!added.contains(QString::fromUtf8(entry->path)))
            added.append(QString::fromUtf8(entry->path));
    }
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED;
    if (git_reset(repository, head, GIT_RESET_HARD, &options) != 0)
        return failed(QStringLiteral("Abort failed: "));
    const QString root = root_of(repository);
    // For "lib/x/a.c" the file goes first, then "lib/x", then "lib", as long as each folder is
    // empty: rmdir refuses one that is not and ends the climb. The prefix test stops it below the
    // root.
    for (const QString& path : added) {
        const QString full = join_path(root, path);
        QFile::remove(full);
        // Folders the merge made for them go too, when nothing else is in them.
        for (QString folder = QFileInfo(full).absolutePath(); folder.startsWith(root + QLatin1Char('/'));
             folder = QFileInfo(folder).absolutePath())
            if (!QDir().rmdir(folder))
                break;
    }
    // Clears the remaining merge records, so the state is back to none, which
    // merge_into_working_tree demands before the next merge.
    git_repository_state_cleanup(repository);
    return {true, QStringLiteral("Merge aborted")};
}

}  // namespace tavri
