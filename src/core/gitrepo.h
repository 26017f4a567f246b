#pragma once
// The parts of the Git repository client (libgit2) that projects need: loading the library,
// telling whether a folder is a repository and opening a repository handle for it.
#include <QString>

struct git_repository;

namespace tavri {

// Initialises libgit2 once for the whole run (shut down again at exit); true when it can be used.
bool git_library_init();
// Shuts libgit2 down when git_library_init() started it; further calls do nothing.
void git_library_shutdown();

// True when `folder` itself is a repository (a working folder with ".git", or a bare one);
// enclosing folders are not searched.
bool is_repository(const QString& folder);
// A handle for the repository `folder` is, or nullptr when it is none (or libgit2 is unusable).
// The caller frees it with free_repository.
git_repository* open_repository(const QString& folder);
void free_repository(git_repository* repository);

}  // namespace tavri
