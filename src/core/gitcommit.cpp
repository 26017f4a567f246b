/*
 * Supplies the steps around a commit: choosing the files to offer, taking entries out of the
 * index, and checking or storing the user's identity. The choice is plain path work on states the
 * caller has already read, while the rest goes through libgit2 on an open repository. Repository
 * paths are relative with "/" separators, so full paths from the user are cut down to that form
 * before they are compared.
 */
#include "gitcommit.h"

#include "gitowned.h"

#include "libgit2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace tavri {

using namespace git_owned;

QList<GitFileState> commit_candidates(const QList<GitFileState>& states, const QString& work_folder,
                                      const QStringList& selected)
{
    // Both the root and the selected paths are resolved to canonical form, so a link on the way to
    // the folder does not spoil the prefix test below.
    const QString root = QDir::cleanPath(QFileInfo(work_folder).canonicalFilePath().isEmpty()
                                             ? work_folder : QFileInfo(work_folder).canonicalFilePath());
    QStringList relative;
    for (const QString& path : selected) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A deleted file has no canonical path; its path is then compared as given, after
        // cleaning.
        const QString full = QDir::cleanPath(canonical.isEmpty() ? path : canonical);
        // An empty entry stands for the working folder itself. With root "/w/repo",
        // "/w/repo/src/a.c" becomes "src/a.c"; the added slash keeps "/w/repo2/a.c" out, and paths
        // outside are dropped.
        if (full == root)
            relative.append(QString());
        else if (full.startsWith(root + QLatin1Char('/')))
            relative.append(full.mid(root.size() + 1));
    }
    // An empty folder entry takes in everything; "src" takes "src/a.c" but not "src2/a.c".
    auto chosen = [&](const QString& path) {
        for (const QString& folder : relative)
            if (folder.isEmpty() || path == folder || path.startsWith(folder + QLatin1Char('/')))
                return true;
        return false;
    };
    QList<GitFileState> candidates;
    for (const GitFileState& state : states) {
        if (state.state == GitState::Ignored)
            continue;
        // A renamed file is offered when either its new or its old path is selected.
        if (state.staged || chosen(state.path) || (!state.old_path.isEmpty() && chosen(state.old_path)))
            candidates.append(state);
    }
    return candidates;
}

GitResult unstage_paths(git_repository* repository, const QStringList& paths)
{
    if (paths.isEmpty())
        return {true, QString()};
    std::vector<QByteArray> bytes;
    std::vector<char*> pointers;
    for (const QString& path : paths)
        bytes.push_back(path.toUtf8());
    // The list holds bare pointers into `bytes`, so `bytes` has to stay alive and unchanged until
    // the reset is done.
    for (QByteArray& b : bytes)
        pointers.push_back(b.data());
    git_strarray list{pointers.data(), pointers.size()};
    Object head;
    // On an unborn branch there is no HEAD: the entries simply leave the index.
    const bool has_head = git_revparse_single(head.out(), repository, "HEAD^{commit}") == 0;
    if (git_reset_default(repository, has_head ? head.get() : nullptr, &list) != 0)
        return {false, QStringLiteral("Unstage failed: ") + git_error_text()};
    return {true, QString()};
}

bool has_identity(git_repository* repository)
{
    Signature signature;
    // The signature is built just to see whether it can be: libgit2 fails here when user.name or
    // user.email is not set.
    return git_signature_default(signature.out(), repository) == 0;
}

GitResult store_identity(git_repository* repository, const QString& name, const QString& email, bool global)
{
    if (name.trimmed().isEmpty() || email.trimmed().isEmpty())
        return {false, QStringLiteral("Name and email are both needed")};
    Config config;
    int status = 0;
    if (global) {
        git_buf path = GIT_BUF_INIT;
        if (git_config_find_global(&path) == 0) {
            status = git_config_open_ondisk(config.out(), path.ptr);
            // The buffer belongs to this function and is released after the open call has read the
            // path from it.
            git_buf_dispose(&path);
        } else {
            // No global file yet: it is made where git looks for it.
            status = git_config_open_ondisk(config.out(),
                                            QFile::encodeName(QDir::homePath() + QStringLiteral("/.gitconfig")).constData());
        }
    } else {
        Config repository_config;
        status = git_repository_config(repository_config.out(), repository);
        // The repository's configuration combines several levels; opening the local one makes the
        // writes below land in the repository's own file.
        if (status == 0)
            status = git_config_open_level(config.out(), repository_config, GIT_CONFIG_LEVEL_LOCAL);
    }
    // Each write runs only if the steps before it succeeded, so the error reported below belongs
    // to the step that stopped the chain.
    if (status == 0)
        status = git_config_set_string(config, "user.name", name.trimmed().toUtf8().constData());
    if (status == 0)
        status = git_config_set_string(config, "user.email", email.trimmed().toUtf8().constData());
    if (status != 0)
        return {false, QStringLiteral("Cannot store the identity: ") + git_error_text()};
    return {true, QString()};
}

}  // namespace tavri
