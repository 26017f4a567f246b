/*
 * Turns libgit2's status list into one GitFileState per changed file. git_file_states opens a
 * handle, lists the entries and passes each to file_state, which reduces a set of status bits to a
 * single state plus a staged flag. Paths are copied into Qt strings before the list and the handle
 * are freed, so the result outlives both.
 */
#include "gitstatus.h"

#include "gitops.h"
#include "gitrepo.h"

#include "libgit2.h"

#include <QFile>

namespace tavri {

namespace {

constexpr unsigned index_flags = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED
                                 | GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE;

// The order of the tests decides when several bits are set: a conflict comes first, and working
// tree bits win over index bits. INDEX_MODIFIED with WT_MODIFIED gives Modified with staged true,
// while INDEX_MODIFIED alone falls through to Staged.
GitFileState file_state(const git_status_entry* entry)
{
    const unsigned status = entry->status;
    GitFileState state;
    state.staged = (status & index_flags) != 0;
    // An entry that is only staged has no index_to_workdir delta, so its path comes from
    // head_to_index.
    const git_diff_delta* delta = entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
    if (delta)
        state.path = QString::fromUtf8(delta->new_file.path ? delta->new_file.path : delta->old_file.path);

    if (status & GIT_STATUS_CONFLICTED) {
        state.state = GitState::Conflicted;
        // A conflict is reported as unstaged whatever index bits come with it.
        state.staged = false;
    } else if (status & GIT_STATUS_IGNORED) {
        state.state = GitState::Ignored;
    } else if (status & GIT_STATUS_WT_NEW) {
        // Untracked; a file added to the index and then removed from disk is WT_DELETED below.
        state.state = GitState::New;
    } else if (status & GIT_STATUS_WT_DELETED) {
        state.state = GitState::Deleted;
    } else if (status & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_TYPECHANGE)) {
        // A staged new file changed again is still new to the last commit.
        state.state = (status & GIT_STATUS_INDEX_NEW) ? GitState::New : GitState::Modified;
    } else if (status & GIT_STATUS_INDEX_NEW) {
        state.state = GitState::New;
    } else if (status & GIT_STATUS_INDEX_DELETED) {
        state.state = GitState::Deleted;
    } else if (status & GIT_STATUS_INDEX_RENAMED) {
        state.state = GitState::Renamed;
    } else {
        state.state = GitState::Staged;
    }
    // A rename staged in the index keeps its name whatever the working file did since.
    if ((status & GIT_STATUS_INDEX_RENAMED) && entry->head_to_index
        && state.state != GitState::Conflicted) {
        // With INDEX_RENAMED and WT_MODIFIED the chain above chose Modified, which becomes Renamed
        // here. With WT_DELETED the state stays Deleted, but both names are still filled in.
        state.old_path = QString::fromUtf8(entry->head_to_index->old_file.path);
        state.path = QString::fromUtf8(entry->head_to_index->new_file.path);
        if (state.state == GitState::Modified || state.state == GitState::Staged)
            state.state = GitState::Renamed;
    }
    return state;
}

}  // namespace

QList<GitFileState> git_file_states(const QString& work_folder, QString* error)
{
    QList<GitFileState> states;
    git_repository* repository = open_repository(work_folder);
    if (!repository) {
        if (error)
            *error = QStringLiteral("Not a repository: ") + work_folder;
        return states;
    }
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // What `git status` shows, but untracked folders file by file so that each can be marked
    // and picked; ignored folders stay whole (build output can hold many thousands of files).
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS
                    | GIT_STATUS_OPT_INCLUDE_IGNORED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX
                    | GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_SORT_CASE_SENSITIVELY;
    git_status_list* list = nullptr;
    if (git_status_list_new(&list, repository, &options) != 0) {
        // Read before the handle is freed, as libgit2 keeps only its last error.
        if (error)
            *error = git_error_text(QStringLiteral("cannot read the status"));
        free_repository(repository);
        return states;
    }
    const size_t count = git_status_list_entrycount(list);
    states.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* entry = git_status_byindex(list, i);
        // Without this test, file_state would fall through to Staged for an entry with no status
        // bits.
        if (entry->status == GIT_STATUS_CURRENT)
            continue;
        states.append(file_state(entry));
    }
    git_status_list_free(list);
    free_repository(repository);
    // An empty list alone is ambiguous; the cleared error tells the caller that there were simply
    // no changes.
    if (error)
        error->clear();
    return states;
}

QString git_state_name(GitState state)
{
    switch (state) {
    case GitState::Modified: return QStringLiteral("modified");
    case GitState::New: return QStringLiteral("new");
    case GitState::Staged: return QStringLiteral("staged");
    case GitState::Conflicted: return QStringLiteral("conflicted");
    case GitState::Deleted: return QStringLiteral("deleted");
    case GitState::Ignored: return QStringLiteral("ignored");
    case GitState::Renamed: return QStringLiteral("renamed");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a state left out.
    return QString();
}

}  // namespace tavri
