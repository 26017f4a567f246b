#pragma once
// Ownership of libgit2 objects for the repository code: each is freed when it goes out of scope.
#include "libgit2.h"

namespace tavri::git_owned {

// `Free` names the table's entry of the function that frees a T.
template <typename T, void (*Libgit2::*Free)(T*)>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (p_)
            (libgit2().*Free)(p_);
    }
    T** out() { return &p_; }
    T* get() const { return p_; }
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
};

using Repository = Owned<git_repository, &Libgit2::git_repository_free_>;
using Reference = Owned<git_reference, &Libgit2::git_reference_free_>;
using Object = Owned<git_object, &Libgit2::git_object_free_>;
using Commit = Owned<git_commit, &Libgit2::git_commit_free_>;
using Tree = Owned<git_tree, &Libgit2::git_tree_free_>;
using Index = Owned<git_index, &Libgit2::git_index_free_>;
using Signature = Owned<git_signature, &Libgit2::git_signature_free_>;
using Remote = Owned<git_remote, &Libgit2::git_remote_free_>;
using StatusList = Owned<git_status_list, &Libgit2::git_status_list_free_>;
using AnnotatedCommit = Owned<git_annotated_commit, &Libgit2::git_annotated_commit_free_>;
using ConflictIterator = Owned<git_index_conflict_iterator, &Libgit2::git_index_conflict_iterator_free_>;
using Diff = Owned<git_diff, &Libgit2::git_diff_free_>;
using BranchIterator = Owned<git_branch_iterator, &Libgit2::git_branch_iterator_free_>;
using Config = Owned<git_config, &Libgit2::git_config_free_>;
using Blob = Owned<git_blob, &Libgit2::git_blob_free_>;
using Patch = Owned<git_patch, &Libgit2::git_patch_free_>;
using TreeEntry = Owned<git_tree_entry, &Libgit2::git_tree_entry_free_>;

// A libgit2 buffer that frees what it holds.
struct Buf {
    git_buf buf = GIT_BUF_INIT;
    Buf() = default;
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf() { git_buf_dispose(&buf); }
};

}  // namespace tavri::git_owned
