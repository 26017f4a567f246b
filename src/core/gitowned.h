#pragma once
// Scope ownership of libgit2 objects: each is freed with its own function when its owner goes.
#include <git2.h>

namespace tavri {

template <typename T, void (*Free)(T*)>
class GitOwned {
public:
    GitOwned() = default;
    GitOwned(const GitOwned&) = delete;
    GitOwned& operator=(const GitOwned&) = delete;
    ~GitOwned()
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

using GitRepositoryOwned = GitOwned<git_repository, git_repository_free>;
using GitObjectOwned = GitOwned<git_object, git_object_free>;
using GitTreeOwned = GitOwned<git_tree, git_tree_free>;
using GitBlobOwned = GitOwned<git_blob, git_blob_free>;
using GitIndexOwned = GitOwned<git_index, git_index_free>;
using GitDiffOwned = GitOwned<git_diff, git_diff_free>;
using GitPatchOwned = GitOwned<git_patch, git_patch_free>;

// A libgit2 buffer that frees what it holds.
struct GitBufOwned {
    git_buf buf = GIT_BUF_INIT;
    GitBufOwned() = default;
    GitBufOwned(const GitBufOwned&) = delete;
    GitBufOwned& operator=(const GitBufOwned&) = delete;
    ~GitBufOwned() { git_buf_dispose(&buf); }
};

}  // namespace tavri
