/*
 * Loads libgit2 at most once per run and hands out raw repository handles that the caller must
 * free. Opening goes through git_library_init first, so a library that failed to load, or was shut
 * down, looks the same to callers as a folder that is no repository: a null handle.
 */
#include "gitrepo.h"

#include "libgit2.h"

#include <QFile>
#include <cstdlib>
#include <mutex>

namespace tavri {

namespace {
bool library_ready = false;
bool library_shut_down = false;
}  // namespace

bool git_library_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // git_libgit2_init returns the number of initialisations so far, or a negative error code.
        library_ready = libgit2_loaded() && git_libgit2_init() > 0;
        if (library_ready)
            std::atexit(git_library_shutdown);
    });
    return library_ready && !library_shut_down;
}

void git_library_shutdown()
{
    if (!library_ready || library_shut_down)
        return;
    library_shut_down = true;
    git_libgit2_shutdown();
}

git_repository* open_repository(const QString& folder)
{
    if (folder.isEmpty() || !git_library_init())
        return nullptr;
    git_repository* repository = nullptr;
    const QByteArray path = QFile::encodeName(folder);
    if (git_repository_open_ext(&repository, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return nullptr;
    return repository;
}

bool is_repository(const QString& folder)
{
    git_repository* repository = open_repository(folder);
    free_repository(repository);
    return repository != nullptr;
}

void free_repository(git_repository* repository)
{
    if (repository)
        git_repository_free(repository);
}

}  // namespace tavri
