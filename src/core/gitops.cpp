#include "gitops.h"

#include "gitrepo.h"

#include <git2.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace tavri {

namespace {

// Owns one libgit2 object and frees it when it goes out of scope.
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

QByteArray path_bytes(const QString& path) { return QFile::encodeName(path); }

GitResult failure(const QString& prefix, const QString& fallback = QStringLiteral("unknown error"))
{
    return {false, prefix + git_error_text(fallback)};
}

GitResult done(const QString& message = QString()) { return {true, message}; }

// The working folder without its final "/", or empty for a bare repository.
QString work_folder(git_repository* repository)
{
    const char* workdir = git_repository_workdir(repository);
    if (!workdir)
        return QString();
    QString folder = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(QFile::decodeName(workdir)) : folder;
}

QString format_bytes(quint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// What the transfer callbacks of one operation share.
struct Transfer {
    const RemoteCallbacks& callbacks;
    CredentialProvider& credentials;
    int last_permille = -1;
    QStringList rejected;

    bool cancelled() const { return callbacks.cancelled && callbacks.cancelled(); }

    // Hands the counters on when the bar would move (or at the end), so a large transfer does
    // not flood the receiving thread with one report per object.
    int report(const TransferProgress& progress)
    {
        if (cancelled()) {
            git_error_set_str(GIT_ERROR_NONE, "cancelled");
            return GIT_EUSER;
        }
        const int permille = progress_permille(progress);
        if (callbacks.progress && permille != last_permille) {
            last_permille = permille;
            callbacks.progress(progress);
        }
        return 0;
    }
};

int fetch_progress(const git_indexer_progress* stats, void* payload)
{
    TransferProgress progress;
    progress.total_objects = stats->total_objects;
    progress.received_objects = stats->received_objects;
    progress.indexed_objects = stats->indexed_objects;
    progress.total_deltas = stats->total_deltas;
    progress.indexed_deltas = stats->indexed_deltas;
    progress.bytes = stats->received_bytes;
    return static_cast<Transfer*>(payload)->report(progress);
}

int push_progress(unsigned int current, unsigned int total, size_t bytes, void* payload)
{
    TransferProgress progress;
    progress.push = true;
    progress.total_objects = total;
    progress.received_objects = current;
    progress.bytes = bytes;
    return static_cast<Transfer*>(payload)->report(progress);
}

int pack_progress(int, uint32_t, uint32_t, void* payload)
{
    return static_cast<Transfer*>(payload)->cancelled() ? GIT_EUSER : 0;
}

int credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                         unsigned int allowed_types, void* payload)
{
    return static_cast<Transfer*>(payload)->credentials.acquire(out, url, username_from_url, allowed_types);
}

int push_update_reference(const char* refname, const char* status, void* payload)
{
    if (status)
        static_cast<Transfer*>(payload)->rejected.append(QString::fromUtf8(refname) + QStringLiteral(" (")
                                                         + QString::fromUtf8(status) + QLatin1Char(')'));
    return 0;
}

void fill_remote_callbacks(git_remote_callbacks& callbacks, Transfer& transfer)
{
    // No certificate_check callback: libgit2 then refuses a certificate that does not verify.
    callbacks.transfer_progress = fetch_progress;
    callbacks.push_transfer_progress = push_progress;
    callbacks.pack_progress = pack_progress;
    callbacks.credentials = credentials_callback;
    callbacks.push_update_reference = push_update_reference;
    callbacks.payload = &transfer;
}

// Removes a password from every place it appears in libgit2's messages.
QString without_secret(QString text, const SplitAddress& address)
{
    if (!address.password.isEmpty()) {
        text.replace(address.password, QStringLiteral("***"));
        text.replace(QString::fromUtf8(QUrl::toPercentEncoding(address.password)), QStringLiteral("***"));
    }
    return text;
}

bool folder_has_content(const QString& folder)
{
    return !QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// Empties `folder` but keeps it: it existed (empty) before the clone began.
void empty_folder(const QString& folder)
{
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

bool is_bare(git_repository* repository) { return !repository || git_repository_is_bare(repository); }

// The commit that HEAD names, or nothing on an unborn branch (the error in `error`).
bool head_commit(git_repository* repository, Commit& commit, QString* error)
{
    Object object;
    if (git_revparse_single(object.out(), repository, "HEAD^{commit}") != 0) {
        if (error)
            *error = git_error_text();
        return false;
    }
    return git_commit_lookup(commit.out(), repository, git_object_id(object)) == 0;
}

// Moves the branch HEAD stands on (or a detached HEAD) to `target`.
int move_head(git_repository* repository, const git_oid* target, const char* log_message)
{
    if (git_repository_head_detached(repository) == 1)
        return git_repository_set_head_detached(repository, target);
    Reference head;
    if (git_reference_lookup(head.out(), repository, "HEAD") != 0)
        return -1;
    const char* branch = git_reference_symbolic_target(head);
    if (!branch)
        return git_repository_set_head_detached(repository, target);
    Reference moved;
    return git_reference_create(moved.out(), repository, branch, target, 1, log_message);
}

int checkout_commit(git_repository* repository, const git_oid* commit_id, unsigned strategy)
{
    Object target;
    if (git_object_lookup(target.out(), repository, commit_id, GIT_OBJECT_COMMIT) != 0)
        return -1;
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = strategy;
    return git_checkout_tree(repository, target, &options);
}

// A remote-tracking branch "origin/x" or, when only one remote has it, plain "x".
bool find_remote_branch(git_repository* repository, const QString& name, Reference& branch)
{
    if (git_branch_lookup(branch.out(), repository, name.toUtf8().constData(), GIT_BRANCH_REMOTE) == 0)
        return true;
    git_strarray remotes{};
    if (git_remote_list(&remotes, repository) != 0)
        return false;
    bool found = false;
    for (size_t i = 0; i < remotes.count && !found; ++i) {
        const QByteArray candidate = QByteArray(remotes.strings[i]) + '/' + name.toUtf8();
        Reference* target = &branch;
        found = git_branch_lookup(target->out(), repository, candidate.constData(), GIT_BRANCH_REMOTE) == 0;
    }
    git_strarray_dispose(&remotes);
    return found;
}

QString local_user_name()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user.isEmpty() ? QStringLiteral("git") : user;
}

}  // namespace

QString git_error_text(const QString& fallback)
{
    const git_error* error = git_error_last();
    if (!error || !error->message || !*error->message)
        return fallback;
    return QString::fromUtf8(error->message).trimmed();
}

QString progress_text(const TransferProgress& p)
{
    if (p.push)
        return QStringLiteral("Pushing objects %1/%2, %3").arg(p.received_objects).arg(p.total_objects).arg(format_bytes(p.bytes));
    if (p.total_objects == 0)
        return QStringLiteral("Connecting");
    if (p.received_objects < p.total_objects)
        return QStringLiteral("Receiving objects %1/%2, %3").arg(p.received_objects).arg(p.total_objects).arg(format_bytes(p.bytes));
    if (p.total_deltas > 0 && p.indexed_deltas < p.total_deltas)
        return QStringLiteral("Resolving deltas %1/%2").arg(p.indexed_deltas).arg(p.total_deltas);
    return QStringLiteral("Indexing objects %1/%2, %3").arg(p.indexed_objects).arg(p.total_objects).arg(format_bytes(p.bytes));
}

int progress_permille(const TransferProgress& p)
{
    if (p.push)
        return p.total_objects ? int(1000ull * std::min(p.received_objects, p.total_objects) / p.total_objects) : 0;
    const quint64 total = 2ull * p.total_objects + p.total_deltas;
    if (total == 0)
        return 0;
    const quint64 reached = quint64(p.received_objects) + p.indexed_objects + p.indexed_deltas;
    return int(1000ull * std::min(reached, total) / total);
}

SplitAddress split_address(const QString& address)
{
    SplitAddress split{address, QString(), QString()};
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return split;
    split.user = url.userName();
    if (url.password().isEmpty())
        return split;
    split.password = url.password();
    QUrl cleaned = url;
    cleaned.setPassword(QString());
    split.address = cleaned.toString(QUrl::FullyEncoded);
    return split;
}

CredentialProvider::CredentialProvider(const RemoteCallbacks& callbacks, const QString& address_password)
    : callbacks_(callbacks), address_password_(address_password)
{
}

int CredentialProvider::acquire(git_credential** out, const char* url, const char* username_from_url,
                                unsigned allowed_types)
{
    if (callbacks_.cancelled && callbacks_.cancelled()) {
        git_error_set_str(GIT_ERROR_NONE, "cancelled");
        return GIT_EUSER;
    }
    const QString url_user = username_from_url ? QString::fromUtf8(username_from_url) : QString();
    if (allowed_types & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(out, (url_user.isEmpty() ? local_user_name() : url_user).toUtf8().constData());

    if (allowed_types & GIT_CREDENTIAL_SSH_KEY) {
        const QByteArray user = (url_user.isEmpty() ? QStringLiteral("git") : url_user).toUtf8();
        if (!agent_tried_) {
            agent_tried_ = true;
            if (qEnvironmentVariableIsSet("SSH_AUTH_SOCK") && git_credential_ssh_key_from_agent(out, user.constData()) == 0)
                return 0;
        }
        static const char* const key_files[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
        while (key_file_ < int(std::size(key_files))) {
            const QString key = QDir::homePath() + QStringLiteral("/.ssh/") + QLatin1String(key_files[key_file_++]);
            if (!QFileInfo(key).isFile())
                continue;
            const QString public_key = key + QStringLiteral(".pub");
            const QByteArray public_bytes = QFile::encodeName(public_key);
            return git_credential_ssh_key_new(out, user.constData(),
                                              QFileInfo(public_key).isFile() ? public_bytes.constData() : nullptr,
                                              QFile::encodeName(key).constData(), nullptr);
        }
    }

    if (allowed_types & GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
        // The password typed into the address is used once, then forgotten.
        if (!address_password_.isEmpty()) {
            QByteArray secret = address_password_.toUtf8();
            address_password_.fill(QChar(0));
            address_password_.clear();
            const int result = git_credential_userpass_plaintext_new(out, url_user.toUtf8().constData(), secret.constData());
            secret.fill('\0');
            return result;
        }
        if (callbacks_.ask_credentials && asked_ < 3) {
            ++asked_;
            QUrl shown(url ? QString::fromUtf8(url) : QString());
            std::optional<Credentials> given =
                callbacks_.ask_credentials(shown.adjusted(QUrl::RemoveUserInfo).toString(), url_user);
            if (!given) {
                declined = true;
                git_error_set_str(GIT_ERROR_NONE, "no credentials given");
                return GIT_EUSER;
            }
            QByteArray secret = given->secret.toUtf8();
            given->secret.fill(QChar(0));
            const int result =
                git_credential_userpass_plaintext_new(out, given->user.toUtf8().constData(), secret.constData());
            secret.fill('\0');
            return result;
        }
    }
    git_error_set_str(GIT_ERROR_NET, "authentication failed");
    return GIT_EAUTH;
}

GitResult init_repository(const QString& folder)
{
    if (!git_library_init())
        return {false, QStringLiteral("Git not installed")};
    git_repository* repository = nullptr;
    if (git_repository_init(&repository, path_bytes(folder).constData(), 0) != 0)
        return failure(QStringLiteral("Init failed: "));
    git_repository_free(repository);
    return done(QStringLiteral("Initialize repository ") + folder);
}

GitResult clone_repository(const QString& address, const QString& folder, const RemoteCallbacks& callbacks)
{
    if (!git_library_init())
        return {false, QStringLiteral("Git not installed")};
    const QFileInfo target(folder);
    const bool existed = target.exists();
    // The outermost folder the clone will create, removed whole if the clone fails.
    QString created = QDir::cleanPath(target.absoluteFilePath());
    while (!existed && !QFileInfo::exists(QFileInfo(created).absolutePath())
           && QFileInfo(created).absolutePath() != created)
        created = QFileInfo(created).absolutePath();
    if (existed && !target.isDir())
        return {false, QStringLiteral("Not a folder: ") + folder};
    if (existed && folder_has_content(folder))
        return {false, QStringLiteral("Folder is not empty: ") + folder};

    const SplitAddress split = split_address(address);
    CredentialProvider credentials(callbacks, split.password);
    Transfer transfer{callbacks, credentials};

    git_clone_options options;
    git_clone_options_init(&options, GIT_CLONE_OPTIONS_VERSION);
    // Through the transport even for a local path, so progress and cancelling work the same.
    options.local = GIT_CLONE_NO_LOCAL;
    fill_remote_callbacks(options.fetch_opts.callbacks, transfer);

    git_repository* repository = nullptr;
    const int status = git_clone(&repository, split.address.toUtf8().constData(), path_bytes(folder).constData(), &options);
    if (status == 0) {
        git_repository_free(repository);
        return done(QStringLiteral("Cloned into ") + folder);
    }
    const QString reason = without_secret(git_error_text(), split);
    // Leave no half-filled folder: remove what the clone made, never what was there before.
    if (existed)
        empty_folder(folder);
    else
        QDir(created).removeRecursively();
    if (transfer.cancelled() || credentials.declined)
        return {false, QStringLiteral("Clone cancelled")};
    return {false, QStringLiteral("Clone failed: ") + reason};
}

GitResult push_to_origin(const QString& repository_path, const RemoteCallbacks& callbacks)
{
    Repository repository;
    if (git_repository_open(repository.out(), path_bytes(repository_path).constData()) != 0)
        return failure(QStringLiteral("Push failed: "));
    Remote remote;
    if (git_remote_lookup(remote.out(), repository, "origin") != 0)
        return {false, QStringLiteral("No remote origin")};

    git_strarray configured{};
    if (git_remote_get_push_refspecs(&configured, remote) != 0)
        return failure(QStringLiteral("Push failed: "));
    const bool use_configured = configured.count > 0;
    git_strarray_dispose(&configured);

    // Without configured push refspecs, the current branch goes to the branch of the same name.
    QByteArray refspec;
    if (!use_configured) {
        Reference head;
        const int status = git_repository_head(head.out(), repository);
        if (status == GIT_EUNBORNBRANCH)
            return {false, QStringLiteral("Nothing to push: no commits yet")};
        if (status != 0)
            return failure(QStringLiteral("Push failed: "));
        if (!git_reference_is_branch(head))
            return {false, QStringLiteral("Push failed: HEAD is not on a branch")};
        refspec = QByteArray(git_reference_name(head)) + ':' + git_reference_name(head);
    }
    char* refspec_text = refspec.data();
    git_strarray refspecs{&refspec_text, 1};

    const SplitAddress split = split_address(QString::fromUtf8(git_remote_url(remote) ? git_remote_url(remote) : ""));
    CredentialProvider credentials(callbacks);
    Transfer transfer{callbacks, credentials};
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    fill_remote_callbacks(options.callbacks, transfer);

    if (git_remote_push(remote, use_configured ? nullptr : &refspecs, &options) != 0) {
        if (transfer.cancelled() || credentials.declined)
            return {false, QStringLiteral("Push cancelled")};
        return {false, QStringLiteral("Push failed: ") + without_secret(git_error_text(), split)};
    }
    if (!transfer.rejected.isEmpty())
        return {false, QStringLiteral("Push rejected: ") + transfer.rejected.join(QStringLiteral(", "))};
    return done(QStringLiteral("Pushed to origin"));
}

bool has_tracked_changes(git_repository* repository, QString* error)
{
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
    StatusList list;
    if (git_status_list_new(list.out(), repository, &options) != 0) {
        if (error)
            *error = git_error_text();
        return false;
    }
    const size_t count = git_status_list_entrycount(list);
    for (size_t i = 0; i < count; ++i) {
        const unsigned status = git_status_byindex(list, i)->status;
        if (status & ~unsigned(GIT_STATUS_WT_NEW | GIT_STATUS_IGNORED))
            return true;
    }
    return false;
}

GitResult change_branch(git_repository* repository, const QString& name,
                        const std::function<bool()>& confirm_discard)
{
    if (is_bare(repository))
        return {false, QStringLiteral("Branch failed: the repository has no working folder")};
    const QByteArray name_bytes = name.toUtf8();

    // Find what HEAD is to follow before anything changes.
    git_oid target;
    QByteArray local_branch;  // refs/heads/... HEAD is to stand on; empty for a detached HEAD
    QByteArray new_branch;    // a local branch to create, tracking `upstream`
    QByteArray upstream;
    Reference local, remote;
    Object revision;
    if (git_branch_lookup(local.out(), repository, name_bytes.constData(), GIT_BRANCH_LOCAL) == 0) {
        Object commit;
        if (git_reference_peel(commit.out(), local, GIT_OBJECT_COMMIT) != 0)
            return failure(QStringLiteral("Branch failed: "));
        git_oid_cpy(&target, git_object_id(commit));
        local_branch = git_reference_name(local);
    }
    else if (find_remote_branch(repository, name, remote)) {
        const char* shorthand = git_reference_shorthand(remote);  // "origin/x"
        git_buf remote_name = GIT_BUF_INIT;
        if (git_branch_remote_name(&remote_name, repository, git_reference_name(remote)) != 0)
            return failure(QStringLiteral("Branch failed: "));
        upstream = shorthand;
        new_branch = upstream.mid(int(remote_name.size) + 1);
        git_buf_dispose(&remote_name);
        Reference existing;
        if (git_branch_lookup(existing.out(), repository, new_branch.constData(), GIT_BRANCH_LOCAL) == 0)
            return {false, QStringLiteral("Branch %1 already exists").arg(QString::fromUtf8(new_branch))};
        Object commit;
        if (git_reference_peel(commit.out(), remote, GIT_OBJECT_COMMIT) != 0)
            return failure(QStringLiteral("Branch failed: "));
        git_oid_cpy(&target, git_object_id(commit));
        local_branch = "refs/heads/" + new_branch;
    }
    else if (git_revparse_single(revision.out(), repository, name_bytes.constData()) == 0) {
        Object commit;
        if (git_object_peel(commit.out(), revision, GIT_OBJECT_COMMIT) != 0)
            return {false, QStringLiteral("Not a commit: ") + name};
        git_oid_cpy(&target, git_object_id(commit));
    }
    else {
        return {false, QStringLiteral("No such branch: ") + name};
    }

    QString error;
    const bool changed = has_tracked_changes(repository, &error);
    if (!error.isEmpty())
        return {false, QStringLiteral("Branch failed: ") + error};
    if (changed && !(confirm_discard && confirm_discard()))
        return {false, QStringLiteral("Branch not changed")};

    Reference created;
    if (!new_branch.isEmpty()) {
        Commit commit;
        if (git_commit_lookup(commit.out(), repository, &target) != 0
            || git_branch_create(created.out(), repository, new_branch.constData(), commit, 0) != 0)
            return failure(QStringLiteral("Branch failed: "));
        if (git_branch_set_upstream(created, upstream.constData()) != 0) {
            GitResult result = failure(QStringLiteral("Branch failed: "));
            git_branch_delete(created);
            return result;
        }
    }
    // With consent the tracked changes are overwritten; otherwise a change in the way stops it.
    const unsigned strategy = changed ? GIT_CHECKOUT_FORCE : GIT_CHECKOUT_SAFE;
    if (checkout_commit(repository, &target, strategy) != 0) {
        GitResult result = failure(QStringLiteral("Branch failed: "));
        if (created)
            git_branch_delete(created);
        return result;
    }
    const int status = local_branch.isEmpty() ? git_repository_set_head_detached(repository, &target)
                                               : git_repository_set_head(repository, local_branch.constData());
    if (status != 0)
        return failure(QStringLiteral("Branch failed: "));
    return done();
}

GitResult commit_paths(git_repository* repository, const QStringList& paths, const QString& message)
{
    if (is_bare(repository))
        return {false, QStringLiteral("Commit failed: the repository has no working folder")};
    // Asked first, so a missing identity stages nothing.
    Signature signature;
    if (git_signature_default(signature.out(), repository) != 0)
        return failure(QStringLiteral("Commit failed: "), QStringLiteral("no user name and email configured"));
    Index index;
    if (git_repository_index(index.out(), repository) != 0)
        return failure(QStringLiteral("Commit failed: "));

    const QString root = work_folder(repository);
    QStringList skipped;
    auto give_up = [&](const QString& prefix) {
        GitResult result = failure(prefix);
        git_index_read(index, 1);  // the shared index object drops what was added in memory
        return result;
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A missing file is placed by its folder, which may still exist.
        QString full = info.exists() ? info.canonicalFilePath() : QString();
        if (full.isEmpty()) {
            const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
            full = parent.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : parent + QLatin1Char('/') + info.fileName();
        }
        QString relative;
        if (full == root)
            relative = QString();
        else if (full.startsWith(root + QLatin1Char('/')))
            relative = full.mid(root.size() + 1);
        else {
            skipped.append(path);
            continue;
        }
        if (relative == QLatin1String(".git") || relative.startsWith(QLatin1String(".git/"))) {
            skipped.append(path);
            continue;
        }
        const QByteArray bytes = relative.toUtf8();
        int status = 0;
        if (info.isDir()) {
            char* pattern = const_cast<char*>(bytes.constData());
            git_strarray pathspec{&pattern, 1};
            const git_strarray* which = relative.isEmpty() ? nullptr : &pathspec;
            status = git_index_add_all(index, which, GIT_INDEX_ADD_DISABLE_PATHSPEC_MATCH, nullptr, nullptr);
            if (status == 0)
                status = git_index_update_all(index, which, nullptr, nullptr);
        }
        else if (info.exists())
            status = git_index_add_bypath(index, bytes.constData());
        else
            status = git_index_remove_bypath(index, bytes.constData());
        if (status != 0)
            return give_up(QStringLiteral("Commit failed: "));
    }

    const QString skipped_text =
        skipped.isEmpty() ? QString() : QStringLiteral("; skipped outside the repository: ") + skipped.join(QStringLiteral(", "));
    git_oid tree_id;
    if (git_index_write_tree(&tree_id, index) != 0)
        return give_up(QStringLiteral("Commit failed: "));
    Commit parent;
    const bool has_parent = head_commit(repository, parent, nullptr);
    const bool nothing = has_parent ? git_oid_equal(&tree_id, git_commit_tree_id(parent))
                                    : git_index_entrycount(index) == 0;
    if (git_index_write(index) != 0)
        return give_up(QStringLiteral("Commit failed: "));
    if (nothing)
        return {false, QStringLiteral("Nothing to commit") + skipped_text};

    Tree tree;
    if (git_tree_lookup(tree.out(), repository, &tree_id) != 0)
        return failure(QStringLiteral("Commit failed: "));
    const git_commit* parents[] = {parent.get()};
    git_oid commit_id;
    if (git_commit_create(&commit_id, repository, "HEAD", signature, signature, nullptr, message.toUtf8().constData(),
                          tree, has_parent ? 1 : 0, parents) != 0)
        return failure(QStringLiteral("Commit failed: "));
    return done(skipped.isEmpty() ? QString() : QStringLiteral("Committed") + skipped_text);
}

GitResult merge_branch(git_repository* repository, const QString& name)
{
    if (is_bare(repository))
        return {false, QStringLiteral("Merge failed: the repository has no working folder")};
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return {false, QStringLiteral("Merge failed: another operation is in progress")};

    const QByteArray name_bytes = name.toUtf8();
    AnnotatedCommit theirs;
    Reference branch;
    Object revision;
    if (git_branch_lookup(branch.out(), repository, name_bytes.constData(), GIT_BRANCH_LOCAL) == 0
        || find_remote_branch(repository, name, branch)) {
        if (git_annotated_commit_from_ref(theirs.out(), repository, branch) != 0)
            return failure(QStringLiteral("Merge failed: "));
    }
    else if (git_revparse_single(revision.out(), repository, name_bytes.constData()) == 0) {
        Object commit;
        if (git_object_peel(commit.out(), revision, GIT_OBJECT_COMMIT) != 0
            || git_annotated_commit_lookup(theirs.out(), repository, git_object_id(commit)) != 0)
            return {false, QStringLiteral("Not a commit: ") + name};
    }
    else {
        return {false, QStringLiteral("No such branch: ") + name};
    }

    git_merge_analysis_t analysis;
    git_merge_preference_t preference;
    const git_annotated_commit* heads[] = {theirs.get()};
    if (git_merge_analysis(&analysis, &preference, repository, heads, 1) != 0)
        return failure(QStringLiteral("Merge failed: "));
    const git_oid* their_id = git_annotated_commit_id(theirs);
    const QByteArray log_message = "merge " + name_bytes;

    if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE)
        return done(QStringLiteral("Already up to date"));
    if ((analysis & (GIT_MERGE_ANALYSIS_FASTFORWARD | GIT_MERGE_ANALYSIS_UNBORN))
        && !(preference & GIT_MERGE_PREFERENCE_NO_FASTFORWARD)) {
        // A change in the way of the new files stops the checkout before it writes anything.
        if (checkout_commit(repository, their_id, GIT_CHECKOUT_SAFE) != 0)
            return failure(QStringLiteral("Merge failed: "));
        if (move_head(repository, their_id, log_message.constData()) != 0)
            return failure(QStringLiteral("Merge failed: "));
        return done(QStringLiteral("Fast-forwarded to ") + name);
    }
    if (!(analysis & GIT_MERGE_ANALYSIS_NORMAL))
        return {false, QStringLiteral("Merge failed: nothing to merge")};

    QString error;
    if (has_tracked_changes(repository, &error) || !error.isEmpty())
        return {false, error.isEmpty() ? QStringLiteral("Merge failed: commit or discard the changes first")
                                       : QStringLiteral("Merge failed: ") + error};

    // Merged in memory, so a conflict leaves index and working tree untouched.
    Commit ours, their_commit;
    if (!head_commit(repository, ours, &error))
        return {false, QStringLiteral("Merge failed: ") + error};
    if (git_commit_lookup(their_commit.out(), repository, their_id) != 0)
        return failure(QStringLiteral("Merge failed: "));
    Index merged;
    git_merge_options options;
    git_merge_options_init(&options, GIT_MERGE_OPTIONS_VERSION);
    if (git_merge_commits(merged.out(), repository, ours, their_commit, &options) != 0)
        return failure(QStringLiteral("Merge failed: "));
    if (git_index_has_conflicts(merged)) {
        QStringList files;
        ConflictIterator conflicts;
        if (git_index_conflict_iterator_new(conflicts.out(), merged) == 0) {
            const git_index_entry *ancestor, *our, *their;
            while (git_index_conflict_next(&ancestor, &our, &their, conflicts) == 0) {
                const git_index_entry* entry = our ? our : their ? their : ancestor;
                const QString file = QString::fromUtf8(entry->path);
                if (!files.contains(file))
                    files.append(file);
            }
        }
        return {false, QStringLiteral("Merge conflict in: ") + files.join(QStringLiteral(", "))};
    }

    Signature signature;
    if (git_signature_default(signature.out(), repository) != 0)
        return failure(QStringLiteral("Merge failed: "), QStringLiteral("no user name and email configured"));
    git_oid tree_id;
    Tree tree;
    if (git_index_write_tree_to(&tree_id, merged, repository) != 0 || git_tree_lookup(tree.out(), repository, &tree_id) != 0)
        return failure(QStringLiteral("Merge failed: "));
    const git_commit* parents[] = {ours.get(), their_commit.get()};
    const QByteArray message = "Merge " + name_bytes + "\n";
    git_oid merge_id;
    if (git_commit_create(&merge_id, repository, nullptr, signature, signature, nullptr, message.constData(), tree, 2,
                          parents) != 0)
        return failure(QStringLiteral("Merge failed: "));
    if (checkout_commit(repository, &merge_id, GIT_CHECKOUT_SAFE) != 0)
        return failure(QStringLiteral("Merge failed: "));
    if (move_head(repository, &merge_id, log_message.constData()) != 0)
        return failure(QStringLiteral("Merge failed: "));
    return done(QStringLiteral("Merged ") + name);
}

}  // namespace tavri
