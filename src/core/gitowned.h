#pragma once
// Ownership of libgit2 objects for the repository code: each is freed when it goes out of scope.
#include <git2.h>

namespace tavri::git_owned {

template <typename T, void (*Free)(T*)>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (p_)
            Free(p_);
    }
    T** out() { return &p_; }
    T* get() const { return p_; }
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
};

using Repository = Owned<git_repository, git_repository_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Object = Owned<git_object, git_object_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using Index = Owned<git_index, git_index_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Remote = Owned<git_remote, git_remote_free>;
using StatusList = Owned<git_status_list, git_status_list_free>;
using AnnotatedCommit = Owned<git_annotated_commit, git_annotated_commit_free>;
using ConflictIterator = Owned<git_index_conflict_iterator, git_index_conflict_iterator_free>;
using Diff = Owned<git_diff, git_diff_free>;
using BranchIterator = Owned<git_branch_iterator, git_branch_iterator_free>;
using Config = Owned<git_config, git_config_free>;

}  // namespace tavri::git_owned
