/*
 * Lists, creates and deletes branches through libgit2, giving back GitBranch values and GitResult
 * messages. One helper peels HEAD to a commit id and another peels a branch reference; in_head
 * then compares the two ids to tell whether a branch is merged. The listing and the delete share
 * that test, so the merged flag and the question asked before a delete agree. Creating a branch
 * also starts from HEAD's commit, which is why it is refused on an unborn branch. Failures come
 * back as text for the user, with the libgit2 reason added where one exists.
 */
#include "gitbranches.h"

#include "gitowned.h"

#include "libgit2.h"

#include <algorithm>

namespace tavri {

using namespace git_owned;

namespace {

// The commit HEAD stands on, or false on an unborn branch.
bool head_id(git_repository* repository, git_oid* id)
{
    Object commit;
    // The "^{commit}" suffix makes the lookup fail unless HEAD leads to a commit; `id` is written
    // on success alone.
    if (git_revparse_single(commit.out(), repository, "HEAD^{commit}") != 0)
        return false;
    git_oid_cpy(id, git_object_id(commit));
    return true;
}

// Peels the reference down to its commit. On false `id` stays unwritten, so callers must test the
// result before they read it.
bool branch_id(git_reference* branch, git_oid* id)
{
    Object commit;
    if (git_reference_peel(commit.out(), branch, GIT_OBJECT_COMMIT) != 0)
        return false;
    git_oid_cpy(id, git_object_id(commit));
    return true;
}

// True when `tip` is HEAD's commit or one of its ancestors.
bool in_head(git_repository* repository, const git_oid* tip, const git_oid* head)
{
    // libgit2 does not count a commit as its own descendant, so equal ids are tested first. A
    // negative error code is not 1 and therefore reads as "not merged".
    return git_oid_equal(tip, head) || git_graph_descendant_of(repository, head, tip) == 1;
}

}  // namespace

QList<GitBranch> list_branches(git_repository* repository, QString* error)
{
    QList<GitBranch> branches;
    BranchIterator it;
    if (git_branch_iterator_new(it.out(), repository, GIT_BRANCH_ALL) != 0) {
        if (error)
            *error = git_error_text();
        return branches;
    }
    git_oid head;
    // An unborn HEAD is no error for the list: the branches still come back, with none flagged as
    // merged.
    const bool has_head = head_id(repository, &head);
    git_reference* reference = nullptr;
    git_branch_t type;
    while (git_branch_next(&reference, &type, it) == 0) {
        // git_branch_next hands the reference over to the caller. Putting it in the owner at once
        // covers the `continue` paths below too.
        Reference branch_ref;
        *branch_ref.out() = reference;
        if (git_reference_type(reference) == GIT_REFERENCE_SYMBOLIC)
            continue;  // "origin/HEAD" names another branch of the list
        const char* name = nullptr;
        if (git_branch_name(&name, reference) != 0)
            continue;
        GitBranch branch;
        branch.name = QString::fromUtf8(name);
        branch.remote = type == GIT_BRANCH_REMOTE;
        branch.current = !branch.remote && git_branch_is_head(reference) == 1;
        git_oid tip;
        const bool has_tip = branch_id(reference, &tip);
        // The two flags come first because `tip` and `head` hold no usable id when their lookups
        // failed.
        branch.merged = has_tip && has_head && in_head(repository, &tip, &head);
        Reference upstream;
        if (!branch.remote && git_branch_upstream(upstream.out(), reference) == 0) {
            const char* upstream_name = nullptr;
            if (git_branch_name(&upstream_name, upstream) == 0)
                branch.upstream = QString::fromUtf8(upstream_name);
            git_oid upstream_tip;
            size_t ahead = 0, behind = 0;
            // With two local commits the upstream lacks and three the other way round, this gives
            // ahead 2 and behind 3. Both stay 0 when either tip cannot be resolved.
            if (has_tip && branch_id(upstream, &upstream_tip)
                && git_graph_ahead_behind(&ahead, &behind, repository, &tip, &upstream_tip) == 0) {
                branch.ahead = int(ahead);
                branch.behind = int(behind);
            }
        }
        branches.append(branch);
    }
    // When the kinds differ, `!a.remote` puts the local branch first. Within a kind, names compare
    // by character code, so "Zeta" comes before "alpha".
    std::stable_sort(branches.begin(), branches.end(), [](const GitBranch& a, const GitBranch& b) {
        return a.remote != b.remote ? !a.remote : a.name < b.name;
    });
    if (error)
        error->clear();
    return branches;
}

GitResult create_branch(git_repository* repository, const QString& name, bool switch_to)
{
    const QByteArray bytes = name.trimmed().toUtf8();
    int valid = 0;
    // The return value says whether the check could run; the verdict itself arrives in `valid`.
    // Both have to be good.
    if (bytes.isEmpty() || git_branch_name_is_valid(&valid, bytes.constData()) != 0 || !valid)
        return {false, QStringLiteral("Not a valid branch name: ") + name};
    Reference existing;
    if (git_branch_lookup(existing.out(), repository, bytes.constData(), GIT_BRANCH_LOCAL) == 0)
        return {false, QStringLiteral("Branch %1 already exists").arg(name)};
    Commit head;
    git_oid id;
    if (!head_id(repository, &id) || git_commit_lookup(head.out(), repository, &id) != 0)
        return {false, QStringLiteral("Branch failed: no commits yet")};
    Reference created;
    // The final 0 means no force: a branch of that name makes the call fail instead of being
    // moved.
    if (git_branch_create(created.out(), repository, bytes.constData(), head, 0) != 0)
        return {false, QStringLiteral("Branch failed: ") + git_error_text()};
    if (switch_to && git_repository_set_head(repository, git_reference_name(created)) != 0)
        return {false, QStringLiteral("Branch failed: ") + git_error_text()};
    return {true, (switch_to ? QStringLiteral("Switched to new branch ") : QStringLiteral("Created branch ")) + name};
}

GitResult delete_branch(git_repository* repository, const QString& name,
                        const std::function<bool(const QString& name)>& confirm_unmerged)
{
    Reference branch;
    if (git_branch_lookup(branch.out(), repository, name.toUtf8().constData(), GIT_BRANCH_LOCAL) != 0)
        return {false, QStringLiteral("No such branch: ") + name};
    if (git_branch_is_head(branch) == 1)
        return {false, QStringLiteral("Cannot delete the current branch ") + name};
    git_oid tip, head;
    // A failure in either lookup leaves this false, so a branch that cannot be compared with HEAD
    // goes through the confirmation as well.
    const bool merged = branch_id(branch, &tip) && head_id(repository, &head) && in_head(repository, &tip, &head);
    // An empty `confirm_unmerged` counts as a refusal, so a caller that passes none cannot delete
    // unmerged work.
    if (!merged && !(confirm_unmerged && confirm_unmerged(name)))
        return {false, QStringLiteral("Branch kept: ") + name};
    if (git_branch_delete(branch) != 0)
        return {false, QStringLiteral("Delete failed: ") + git_error_text()};
    return {true, QStringLiteral("Deleted branch ") + name};
}

}  // namespace tavri
