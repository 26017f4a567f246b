/*
 * Runs Git operations through libgit2 (init, clone, push, fetch, branch switch, commit, merge) and
 * turns each outcome into a GitResult holding a success flag and a status text. Network operations
 * build a CredentialProvider and a Transfer on the stack and hand libgit2 one pointer to the
 * Transfer, through which progress, cancelling, logins and refused references flow. Operations
 * that change the working folder first reload the shared index, find out what is in the way with a
 * dry run, then check out under a WorkTreeBackup and move HEAD last. A failure text comes from
 * libgit2's last error, so it has to be read before another libgit2 call can replace it.
 */
#include "gitops.h"
#include "paths.h"

#include "gitowned.h"
#include "gitrepo.h"

#include "libgit2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

// libgit2's clone under a name of its own: "git_clone" is also the window's Clone command, and a
// reader looking for one should not find the other.
const auto libgit2_clone = [](auto... arguments) { return ::tavri::libgit2().git_clone_(arguments...); };

namespace tavri {

namespace {

using namespace git_owned;

// Callers take constData() of this temporary inside the libgit2 call itself; a pointer kept beyond
// that statement would dangle.
QByteArray path_bytes(const QString& path) { return QFile::encodeName(path); }

// Call this straight after the failing libgit2 call and before any clean-up that uses libgit2, or
// the text may describe a later error. The fallback stands in when libgit2 left no message.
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
    // The canonical form resolves links, so the result can be compared as text with other
    // canonical paths, as commit_paths and check_repository_folder do. It is empty for a folder
    // that does not exist, and then the cleaned path is used.
    QString folder = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(QFile::decodeName(workdir)) : folder;
}

// KiB are cut to whole numbers and MiB keep one decimal: 1535 bytes give "1 KiB", 1572864 bytes
// give "1.5 MiB".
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
    // Both references point at objects of the running operation, so a Transfer must not outlive
    // the function that builds it.
    const RemoteCallbacks& callbacks;
    CredentialProvider& credentials;
    // No real value is -1, so the first report gets through even at 0 permille.
    int last_permille = -1;
    // Filled by push_update_reference, one text per reference the server refused; push_to_origin
    // reads it after the push has returned.
    QStringList rejected;

    bool cancelled() const { return callbacks.cancelled && callbacks.cancelled(); }

    // Hands the counters on when the bar would move (or at the end), so a large transfer does
    // not flood the receiving thread with one report per object.
    int report(const TransferProgress& progress)
    {
        // Cancelling is looked at before the throttle below, so it also takes effect on calls that
        // would report nothing. The non-zero return makes libgit2 abandon the transfer.
        if (cancelled()) {
            git_error_set_str(GIT_ERROR_NONE, "cancelled");
            return GIT_EUSER;
        }
        // With 100000 objects and no deltas the whole is 200000 steps, so a new value comes about
        // once in 200 steps. The comparison is for a difference, not for growth, because the value
        // can also fall when deltas become known.
        const int permille = progress_permille(progress);
        if (callbacks.progress && permille != last_permille) {
            last_permille = permille;
            callbacks.progress(progress);
        }
        return 0;
    }
};

// libgit2 passes back the payload set in fill_remote_callbacks, which is why the cast to Transfer
// holds. The return value of report goes straight to libgit2, so a cancel ends the fetch from
// here.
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
    // This flag sends progress_text and progress_permille down their push branches, which read
    // just the object counts and the bytes and ignore the indexing and delta counters.
    progress.push = true;
    progress.total_objects = total;
    progress.received_objects = current;
    progress.bytes = bytes;
    return static_cast<Transfer*>(payload)->report(progress);
}

// Packing comes before anything is sent and is not reported, but without this callback a cancel
// would wait until the pack was built.
int pack_progress(int, uint32_t, uint32_t, void* payload)
{
    return static_cast<Transfer*>(payload)->cancelled() ? GIT_EUSER : 0;
}

// libgit2 calls this again when the server refuses what it was given. The provider remembers what
// it has already offered, so a repeated call moves on to the next way to log in.
int credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                         unsigned int allowed_types, void* payload)
{
    return static_cast<Transfer*>(payload)->credentials.acquire(out, url, username_from_url, allowed_types);
}

int push_update_reference(const char* refname, const char* status, void* payload)
{
    // A null status means the server accepted the reference. A refusal is recorded and 0 is still
    // returned, so the answers for the remaining references arrive too.
    if (status)
        static_cast<Transfer*>(payload)->rejected.append(QString::fromUtf8(refname) + QStringLiteral(" (")
                                                         + QString::fromUtf8(status) + QLatin1Char(')'));
    return 0;
}

// The callbacks share one payload, the address of `transfer`, so it must stay alive and in place
// until the clone, fetch or push returns. Call this after the options struct has been initialised,
// since initialising resets these fields.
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
    // Qt matches an empty search text between all characters, so without this test a missing
    // password would scatter asterisks through the message.
    if (!address.password.isEmpty()) {
        text.replace(address.password, QStringLiteral("***"));
        // A message may quote the address with the password percent-encoded: "p@s" then appears as
        // "p%40s", which the plain replacement above does not find.
        text.replace(QString::fromUtf8(QUrl::toPercentEncoding(address.password)), QStringLiteral("***"));
    }
    return text;
}

// Hidden and system entries count too, so a folder holding nothing but ".git" is not taken for
// empty.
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
        // A link to a folder is deleted as a link. Following it would empty a folder outside the
        // clone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// A null handle counts as bare, so the callers' single test also keeps them from going on without
// a repository.
bool is_bare(git_repository* repository) { return !repository || git_repository_is_bare(repository); }

// The commit that HEAD names, or nothing on an unborn branch (the error in `error`).
bool head_commit(git_repository* repository, Commit& commit, QString* error)
{
    Object object;
    // The suffix peels what HEAD names down to a commit. On a branch without commits there is
    // nothing to resolve and the call fails, which some callers treat as an ordinary case by
    // passing no `error`.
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
    // A detached HEAD stands on no branch, so HEAD itself is set and no branch moves.
    if (git_repository_head_detached(repository) == 1)
        return git_repository_set_head_detached(repository, target);
    Reference head;
    if (git_reference_lookup(head.out(), repository, "HEAD") != 0)
        return -1;
    // The symbolic target is the full name, such as "refs/heads/main", and it is there even when
    // that branch has no commit yet. A merge into an unborn branch can thus create the branch
    // below.
    const char* branch = git_reference_symbolic_target(head);
    if (!branch)
        return git_repository_set_head_detached(repository, target);
    Reference moved;
    // The 1 allows replacing an existing reference; without it a branch that already exists could
    // not be moved. The message goes to the reference's log.
    return git_reference_create(moved.out(), repository, branch, target, 1, log_message);
}

// A remote-tracking branch "origin/x" or, when only one remote has it, plain "x".
bool find_remote_branch(git_repository* repository, const QString& name, Reference& branch)
{
    // The name as given is tried first, so "origin/x" is found directly. Otherwise a remote name
    // is put in front: "x" with a remote "origin" is looked up as "origin/x".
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
    // The list belongs to this function and is freed whether or not a branch was found.
    git_strarray_dispose(&remotes);
    return found;
}

QString local_user_name()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user.isEmpty() ? QStringLiteral("git") : user;
}

// The repository's index as it is on disk now. The handle keeps one index object for the whole
// run, and a git command in a shell may have staged or unstaged files since: what is on disk
// counts, and nothing read earlier may be written back over it.
int fresh_index(git_repository* repository, Index& index)
{
    // The 1 forces a reread even if the file looks unchanged and drops changes made only in
    // memory. Operations therefore call this before they stage anything, never in the middle.
    const int status = git_repository_index(index.out(), repository);
    return status != 0 ? status : git_index_read(index, 1);
}

// True for an address that names a folder on this computer, not a URL or an scp-style
// "host:path".
bool is_local_address(const QString& address)
{
    // Examples: "../lib" has no colon and is local; "C:/lib" has its colon after a single letter
    // and is a drive; "./a:b" has a slash before the colon and is local; "host:lib/x" has the
    // colon first and is remote.
    if (address.isEmpty() || address.contains(QLatin1String("://")))
        return false;
    const int colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0 || (colon == 1 && address.at(0).isLetter()))
        return true;
    const int slash = address.indexOf(QLatin1Char('/'));
    return slash >= 0 && slash < colon;
}

// A relative local address counts from the working folder (a bare repository's own folder), as
// the git command line does; a local folder that is missing is named.
GitResult use_local_folder(git_repository* repository, git_remote* remote, const QString& url, const QString& prefix)
{
    // Addresses that are not local pass through untouched, so push and fetch can call this for
    // whatever URL the remote has.
    if (!is_local_address(url))
        return done();
    // A bare repository has no working folder, and work_folder would return an empty text for it.
    const QString from = is_bare(repository) ? QFile::decodeName(git_repository_path(repository))
                                             : work_folder(repository);
    const QString folder = QDir::cleanPath(QDir(from).absoluteFilePath(url));
    if (!QFileInfo::exists(folder))
        return {false, prefix + QStringLiteral("folder does not exist: ") + url};
    // This sets the URL on this remote handle only; the repository's configuration keeps the
    // relative address the user wrote.
    if (folder != url && git_remote_set_instance_url(remote, path_bytes(folder).constData()) != 0)
        return failure(prefix);
    return done();
}

// A folder has no index entry of its own, so it counts as tracked when an entry lies below it. The
// added slash keeps "src" from matching "src2/a.cpp" while "src/a.cpp" does match.
bool is_tracked(git_index* index, const QByteArray& path)
{
    if (git_index_get_bypath(index, path.constData(), 0))
        return true;
    size_t position = 0;
    return git_index_find_prefix(&position, index, (path + '/').constData()) == 0;
}

// What a checkout of a commit meets in the working folder.
struct CheckoutCheck {
    QStringList untracked;  // untracked or ignored entries where the commit puts something
    QStringList changed;    // tracked files whose uncommitted changes the commit would overwrite
    QString error;

    // The status text for what is in the way.
    QString in_the_way() const
    {
        // An empty result means that nothing was in the way, and switch_tree relies on this to
        // tell a blocked checkout from some other failure.
        QStringList parts;
        if (!untracked.isEmpty())
            parts.append(QStringLiteral("untracked files in the way: ") + untracked.join(QStringLiteral(", ")));
        if (!changed.isEmpty())
            parts.append(QStringLiteral("local changes in the way: ") + changed.join(QStringLiteral(", ")));
        return parts.join(QStringLiteral("; "));
    }
};

// Watches a checkout while libgit2 plans it, before anything is written.
struct CheckoutWatch {
    // Borrowed, not owned: the index has to stay open as long as the checkout that reports here.
    git_index* index = nullptr;
    QString root;
    CheckoutCheck found;

    void add(QString path)
    {
        // Index paths are relative to the working folder and in UTF-8, so the path is tested as
        // libgit2 gave it, before it is shortened below.
        if (is_tracked(index, path.toUtf8())) {
            if (!found.changed.contains(path))
                found.changed.append(path);
            return;
        }
        // Named by what the user has there: an untracked file "sub" where the commit has "sub/x".
        while (path.contains(QLatin1Char('/')) && !QFileInfo(join_path(root, path)).isSymLink()
               && !QFileInfo::exists(join_path(root, path)))
            path = path.section(QLatin1Char('/'), 0, -2);
        // Several files of the commit can shorten to the same name: "sub/x" and "sub/y" both
        // become "sub" when the user has a file "sub", and it is listed once. The link test in the
        // loop is separate because exists() is false for a link whose target is missing.
        if (!found.untracked.contains(path))
            found.untracked.append(path);
    }
};

// Runs for each path libgit2 notifies about during planning. A conflict is noted and answered with
// 0, so the plan goes on and the user gets the full list instead of the first name; libgit2 itself
// then refuses the checkout.
int watch_checkout(git_checkout_notify_t why, const char* path, const git_diff_file* baseline, const git_diff_file*,
                   const git_diff_file* workdir, void* payload)
{
    auto* watch = static_cast<CheckoutWatch*>(payload);
    if (why == GIT_CHECKOUT_NOTIFY_CONFLICT) {
        watch->add(QString::fromUtf8(path));
        return 0;
    }
    // A forced checkout would replace something that neither HEAD nor the index has: a file of the
    // user's that appeared since the check. Consent never covers it, so the checkout stops here.
    if (why == GIT_CHECKOUT_NOTIFY_UPDATED && !baseline && workdir && !is_tracked(watch->index, path)) {
        // The path is noted before the checkout is stopped, so that switch_tree can name the file
        // and does not fall back to the general message set here.
        watch->add(QString::fromUtf8(path));
        git_error_set_str(GIT_ERROR_CHECKOUT, "untracked files in the way");
        return GIT_EUSER;
    }
    return 0;
}

// The options keep a bare pointer to `watch`, which must therefore outlive the checkout. The
// options have to be initialised first, as that would clear the three notify fields again.
void watch(git_checkout_options& options, CheckoutWatch& watch, git_repository* repository, git_index* index)
{
    watch.index = index;
    watch.root = work_folder(repository);
    options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT | GIT_CHECKOUT_NOTIFY_UPDATED;
    options.notify_cb = watch_checkout;
    options.notify_payload = &watch;
}

// A checkout that writes nothing: which files would stop a safe checkout of `commit_id`.
CheckoutCheck check_checkout(git_repository* repository, git_index* index, const git_oid* commit_id)
{
    Object target;
    if (git_object_lookup(target.out(), repository, commit_id, GIT_OBJECT_COMMIT) != 0)
        return {{}, {}, git_error_text()};
    CheckoutWatch watcher;
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    // The safe strategy makes changed files conflicts, the second flag does the same for ignored
    // files that would otherwise be overwritten, and the last one ends the work after planning.
    options.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED | GIT_CHECKOUT_DRY_RUN;
    watch(options, watcher, repository, index);
    const int status = git_checkout_tree(repository, target, &options);
    // A failing status is expected when files are in the way, and those are reported by name. Only
    // a failure that named nothing becomes an error, so callers test `error` first and the two
    // lists afterwards.
    const bool named = !watcher.found.untracked.isEmpty() || !watcher.found.changed.isEmpty();
    if (status != 0 && !named)
        watcher.found.error = git_error_text();
    return watcher.found;
}

// The working-folder paths a checkout of `commit_id` writes or removes: what differs between
// HEAD's tree and the commit's, and the tracked changes it discards.
bool touched_paths(git_repository* repository, const git_oid* commit_id, const QStringList& changes,
                   QStringList& paths, QString& error)
{
    Commit head, target;
    Tree head_tree, target_tree;
    // No HEAD commit is not an error here: `head_tree` stays null, libgit2 compares against an
    // empty tree, and the commit's files all count as added. With a HEAD commit, failing to read
    // its tree does stop the operation.
    if ((head_commit(repository, head, nullptr) && git_commit_tree(head_tree.out(), head) != 0)
        || git_commit_lookup(target.out(), repository, commit_id) != 0
        || git_commit_tree(target_tree.out(), target) != 0) {
        error = git_error_text();
        return false;
    }
    Diff diff;
    if (git_diff_tree_to_tree(diff.out(), repository, head_tree, target_tree, nullptr) != 0) {
        error = git_error_text();
        return false;
    }
    for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff, i);
        // A changed file has the same old and new path, so most names come twice; the duplicates
        // are removed below.
        for (const char* path : {delta->old_file.path, delta->new_file.path})
            if (path)
                paths.append(QString::fromUtf8(path));
    }
    // A forced checkout also resets changed files that are equal in both commits. They do not
    // appear in the diff, so without this line the backup would miss them.
    paths.append(changes);
    paths.removeDuplicates();
    return true;
}

namespace fs = std::filesystem;

// The standard library can inspect and copy a link as a link, which the backup needs so that a
// link is not replaced by a copy of its target.
fs::path fs_path(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// A copy of what a checkout is about to change in the working folder, and of the index file, so
// that a checkout that fails part way (a name it cannot create, a full disk) can be undone.
class WorkTreeBackup {
public:
    // Must succeed before the checkout starts. It only reads the working folder and writes its
    // copies elsewhere, so a failure here leaves nothing to undo.
    bool save(git_repository* repository, const QStringList& paths, QString& error)
    {
        root_ = work_folder(repository);
        const QString git_folder = QFile::decodeName(git_repository_path(repository));
        index_path_ = git_folder + QStringLiteral("index");
        QFile index_file(index_path_);
        // Without an index file `index_bytes_` stays unset, which differs from an empty file:
        // restore then deletes the index that the checkout created.
        if (index_file.exists()) {
            if (!index_file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read the index: ") + index_file.errorString();
                return false;
            }
            index_bytes_ = index_file.readAll();
        }
        // The copies go inside the repository's own folder, where neither the checkout nor a
        // status listing comes across them. The temporary folder deletes itself when the backup is
        // destroyed.
        store_ = std::make_unique<QTemporaryDir>(git_folder + QStringLiteral("tavri-switch-XXXXXX"));
        if (!store_->isValid()) {
            error = QStringLiteral("cannot keep a copy of the files: ") + store_->errorString();
            return false;
        }
        QStringList created;
        for (const QString& path : paths) {
            std::error_code code;
            // What lies beyond a link is not the working folder's: neither kept nor touched.
            if (through_link(path))
                continue;
            // symlink_status looks at the link itself, so a link to a folder counts as a file here
            // and a link with a missing target still counts as existing.
            const fs::file_status status = fs::symlink_status(fs_path(full(path)), code);
            Entry entry{path, Entry::Missing};
            // A folder is noted but not copied; the files in it that the checkout touches have
            // entries of their own in `paths`.
            if (fs::is_directory(status))
                entry.kind = Entry::Folder;
            else if (fs::exists(status)) {
                entry.kind = Entry::File;
                const fs::path copy = fs_path(join_path(store_->path(), path));
                fs::create_directories(copy.parent_path(), code);
                if (!code)
                    fs::copy(fs_path(full(path)), copy, fs::copy_options::copy_symlinks, code);
                if (code) {
                    error = QStringLiteral("cannot keep a copy of ") + path + QStringLiteral(": ")
                            + QString::fromStdString(code.message());
                    return false;
                }
            }
            else {
                // The folders on the way that the checkout would create.
                for (QString folder = path.section(QLatin1Char('/'), 0, -2); !folder.isEmpty();
                     folder = folder.section(QLatin1Char('/'), 0, -2)) {
                    // The walk goes upward and stops at the first folder that exists, since those
                    // above it exist as well. For "a/b/c/x" with only "a" present it records
                    // "a/b/c" and "a/b".
                    if (fs::exists(fs::symlink_status(fs_path(full(folder)), code)))
                        break;
                    created.append(folder);
                }
            }
            entries_.append(entry);
        }
        // Files in the same new folder each recorded it.
        created.removeDuplicates();
        created_folders_ = created;
        return true;
    }

    // Puts back every saved path as it was, removes what the checkout added, and the index file.
    void restore(git_index* index)
    {
        // The calls below take an error code and so do not throw: a path that cannot be put back
        // does not keep the others from being restored.
        std::error_code code;
        auto deepest_first = entries_;
        // Descending order puts "a/b" before "a", because a prefix sorts first. Contents are thus
        // removed before the folder that holds them.
        std::sort(deepest_first.begin(), deepest_first.end(),
                  [](const Entry& a, const Entry& b) { return a.path > b.path; });
        for (const Entry& entry : deepest_first) {
            if (through_link(entry.path))
                continue;
            const fs::path path = fs_path(full(entry.path));
            const fs::file_status status = fs::symlink_status(path, code);
            // Nothing to clear when the path is gone, or when a folder is still a folder. If "a"
            // was a folder with "a/x" and the commit made "a" a file, that file is removed here
            // and "a/x" comes back with its folder in the copying loop below.
            if (!fs::exists(status) || (entry.kind == Entry::Folder && fs::is_directory(status)))
                continue;
            // A folder where the entry was a file or nothing holds only what the checkout wrote.
            if (fs::is_directory(status))
                fs::remove_all(path, code);
            else
                fs::remove(path, code);
        }
        QStringList folders = created_folders_;
        // Inner folders go first, since a folder can be removed only once it is empty. One into
        // which the user has put something meanwhile stays.
        std::sort(folders.begin(), folders.end(), std::greater<QString>());
        for (const QString& folder : folders)
            if (!through_link(folder) && fs::is_directory(fs::symlink_status(fs_path(full(folder)), code)))
                fs::remove(fs_path(full(folder)), code);  // only when empty
        // Backwards through the same list means outer paths before inner ones. Copying starts only
        // after the clearing above, so no leftover file stands where a folder is needed, nor a
        // folder where a file belongs.
        for (auto it = deepest_first.rbegin(); it != deepest_first.rend(); ++it) {
            if (it->kind != Entry::File || through_link(it->path))
                continue;
            const fs::path path = fs_path(full(it->path));
            fs::create_directories(path.parent_path(), code);
            fs::copy(fs_path(join_path(store_->path(), it->path)), path,
                     fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, code);
        }
        if (index_bytes_) {
            // QSaveFile writes beside the target and replaces it on commit, so a failed write does
            // not leave a half-written index.
            QSaveFile file(index_path_);
            if (file.open(QIODevice::WriteOnly) && file.write(*index_bytes_) == index_bytes_->size())
                file.commit();
        }
        else {
            QFile::remove(index_path_);
        }
        // The index object in memory still describes the abandoned checkout; rereading brings it
        // back in line with the restored file.
        git_index_read(index, 1);
    }

private:
    struct Entry {
        QString path;
        // What lay at the path before the checkout, links counting as File. Restore compares it
        // with what lies there afterwards.
        enum { Missing, File, Folder } kind;
    };
    QString full(const QString& path) const { return join_path(root_, path); }
    // True when a folder on the way to `path` is a symbolic link.
    bool through_link(const QString& path) const
    {
        std::error_code code;
        // The walk begins at the parent, so `path` itself may be a link: that link belongs to the
        // working folder, unlike what lies beyond it.
        for (QString folder = path.section(QLatin1Char('/'), 0, -2); !folder.isEmpty();
             folder = folder.section(QLatin1Char('/'), 0, -2))
            if (fs::is_symlink(fs::symlink_status(fs_path(full(folder)), code)))
                return true;
        return false;
    }

    QString root_;
    QString index_path_;
    // Unset when there was no index file at the time of saving.
    std::optional<QByteArray> index_bytes_;
    // Held by pointer because its place depends on the repository and is known only in save.
    std::unique_ptr<QTemporaryDir> store_;
    QList<Entry> entries_;
    QStringList created_folders_;
};

// Checks `commit_id` out (discarding tracked changes when `discard`) and then runs `then` (which
// moves HEAD). When either fails, the files the checkout touched and the index are put back, so
// the working folder is never left half switched.
GitResult switch_tree(git_repository* repository, git_index* index, const git_oid* commit_id,
                      const QStringList& changes, bool discard, const QString& prefix,
                      const std::function<int()>& then)
{
    QStringList paths;
    QString error;
    WorkTreeBackup backup;
    // The backup needs the complete list of paths, so it runs only once that has been found. Both
    // steps share `error`, and up to here nothing has been changed.
    if (!touched_paths(repository, commit_id, changes, paths, error) || !backup.save(repository, paths, error))
        return {false, prefix + error};
    Object target;
    if (git_object_lookup(target.out(), repository, commit_id, GIT_OBJECT_COMMIT) != 0)
        return failure(prefix);
    CheckoutWatch watcher;
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy =
        (discard ? GIT_CHECKOUT_FORCE : GIT_CHECKOUT_SAFE) | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED;
    watch(options, watcher, repository, index);
    // `then` runs only after a successful checkout, so HEAD does not move to a commit whose files
    // could not be written. If `then` fails, the files go back to match the HEAD that stayed.
    if (git_checkout_tree(repository, target, &options) != 0 || then() != 0) {
        const QString in_the_way = watcher.found.in_the_way();
        // The text is made before restore, whose index read could replace libgit2's last error.
        // Named files go first because they tell the user more than the general message.
        const GitResult result = in_the_way.isEmpty() ? failure(prefix) : GitResult{false, prefix + in_the_way};
        backup.restore(index);
        return result;
    }
    return done();
}

}  // namespace

QString git_error_text(const QString& fallback)
{
    // libgit2 keeps its last error per thread, so this must be asked on the thread that made the
    // failing call.
    const git_error* error = git_error_last();
    if (!error || !error->message || !*error->message)
        return fallback;
    return QString::fromUtf8(error->message).trimmed();
}

// The tests follow the stages of a transfer, and the first that fits wins. With 100 objects and 20
// deltas, 40 received shows "Receiving objects 40/100", all received with 5 deltas done shows
// "Resolving deltas 5/20", and all 20 done falls through to the indexing text.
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
    // The 64-bit factor keeps the product from overflowing, the minimum caps the result at 1000,
    // and a total of 0 is answered without dividing.
    if (p.push)
        return p.total_objects ? int(1000ull * std::min(p.received_objects, p.total_objects) / p.total_objects) : 0;
    // An object counts twice, once received and once indexed, and a delta once. For 100 objects
    // and 50 deltas the whole is 250; 100 received and 60 indexed make 160, which is 640 permille.
    const quint64 total = 2ull * p.total_objects + p.total_deltas;
    if (total == 0)
        return 0;
    const quint64 reached = quint64(p.received_objects) + p.indexed_objects + p.indexed_deltas;
    return int(1000ull * std::min(reached, total) / total);
}

SplitAddress split_address(const QString& address)
{
    // The address is kept as typed and is rebuilt only when a password has to be cut out. Text
    // that QUrl cannot read as a full URL, such as a relative folder, comes back unchanged with
    // user and password empty.
    SplitAddress split{address, QString(), QString()};
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return split;
    split.user = url.userName();
    if (url.password().isEmpty())
        return split;
    split.password = url.password();
    QUrl cleaned = url;
    // Just the password goes; the user name stays in the address, so libgit2 can pass it on when
    // it asks for credentials.
    cleaned.setPassword(QString());
    split.address = cleaned.toString(QUrl::FullyEncoded);
    return split;
}

// Clone hands over the password cut from the typed address. Push and fetch hand over none, so
// their plain logins go straight to asking the user.
CredentialProvider::CredentialProvider(const RemoteCallbacks& callbacks, const QString& address_password)
    : callbacks_(callbacks), address_password_(address_password)
{
}

// Each call offers at most one credential and records that it did, in `agent_tried_`, `key_file_`,
// `asked_` and the cleared password. Repeated refusals therefore run through the choices and end
// in GIT_EAUTH instead of looping. For this, one provider must serve exactly one operation.
int CredentialProvider::acquire(git_credential** out, const char* url, const char* username_from_url,
                                unsigned allowed_types)
{
    if (callbacks_.cancelled && callbacks_.cancelled()) {
        git_error_set_str(GIT_ERROR_NONE, "cancelled");
        return GIT_EUSER;
    }
    const QString url_user = username_from_url ? QString::fromUtf8(username_from_url) : QString();
    // libgit2 asks for the name alone when an SSH address carries none. This uses up no attempt,
    // as the key or password is asked for in a later call.
    if (allowed_types & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(out, (url_user.isEmpty() ? local_user_name() : url_user).toUtf8().constData());

    if (allowed_types & GIT_CREDENTIAL_SSH_KEY) {
        const QByteArray user = (url_user.isEmpty() ? QStringLiteral("git") : url_user).toUtf8();
        if (!agent_tried_) {
            // Set before the attempt, so an agent whose keys the server refused is not offered
            // again.
            agent_tried_ = true;
            if (qEnvironmentVariableIsSet("SSH_AUTH_SOCK") && git_credential_ssh_key_from_agent(out, user.constData()) == 0)
                return 0;
        }
        static const char* const key_files[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
        while (key_file_ < int(std::size(key_files))) {
            // The counter moves on with each candidate, present or not. If only the third file
            // exists, the first call skips two, offers it and leaves the counter at 3, and the
            // next call falls through to what follows the key files.
            const QString key = join_path(QDir::homePath(), QStringLiteral(".ssh/") + QLatin1String(key_files[key_file_++]));
            if (!QFileInfo(key).isFile())
                continue;
            const QString public_key = key + QStringLiteral(".pub");
            const QByteArray public_bytes = QFile::encodeName(public_key);
            // Without a ".pub" file a null is passed and the public key has to come from the
            // private one. The last argument is the passphrase, and none is given.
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
            // The credential keeps its own copy of the strings, so the local buffer can be
            // overwritten right after this call.
            const int result = git_credential_userpass_plaintext_new(out, url_user.toUtf8().constData(), secret.constData());
            secret.fill('\0');
            return result;
        }
        // The limit of three counts for the whole operation. After the third refused answer the
        // call drops to the authentication error below.
        if (callbacks_.ask_credentials && asked_ < 3) {
            ++asked_;
            // The question shows the address without user and password; the user name is handed
            // over separately as a suggestion.
            QUrl shown(url ? QString::fromUtf8(url) : QString());
            std::optional<Credentials> given =
                callbacks_.ask_credentials(shown.adjusted(QUrl::RemoveUserInfo).toString(), url_user);
            if (!given) {
                // Lets clone, push and fetch report a cancelled operation when the user closed the
                // question, rather than a failed one.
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
    // The handle was needed only to create the repository; the 0 in the init call asks for one
    // with a working folder.
    git_repository_free(repository);
    return done(QStringLiteral("Initialize repository ") + folder);
}

GitResult clone_repository(const QString& address, const QString& folder, const RemoteCallbacks& callbacks)
{
    if (!git_library_init())
        return {false, QStringLiteral("Git not installed")};
    const QFileInfo target(folder);
    // Taken before the clone creates anything: the clean-up after a failure depends on whether the
    // folder was already there.
    const bool existed = target.exists();
    // The outermost folder the clone will create, removed whole if the clone fails.
    QString created = QDir::cleanPath(target.absoluteFilePath());
    // For "/a/b/c" with only "/a" present, the walk goes from "/a/b/c" to "/a/b" and stops there,
    // because its parent exists. The second condition ends the walk at a root, which is its own
    // parent.
    while (!existed && !QFileInfo::exists(QFileInfo(created).absolutePath())
           && QFileInfo(created).absolutePath() != created)
        created = QFileInfo(created).absolutePath();
    if (existed && !target.isDir())
        return {false, QStringLiteral("Not a folder: ") + folder};
    // Only an empty folder is accepted, and this is what allows empty_folder to delete whatever it
    // finds there after a failure.
    if (existed && folder_has_content(folder))
        return {false, QStringLiteral("Folder is not empty: ") + folder};

    // The clone gets the address without the password. libgit2 writes the address it is given into
    // the new repository's configuration as the remote's URL, and the password would land there in
    // plain text.
    SplitAddress split = split_address(address);
    if (is_local_address(split.address)) {
        // libgit2 takes a missing or relative folder for an unknown kind of URL.
        const QFileInfo source(split.address);
        if (!source.exists())
            return {false, QStringLiteral("Clone failed: folder does not exist: ") + address};
        split.address = source.absoluteFilePath();
    }
    CredentialProvider credentials(callbacks, split.password);
    Transfer transfer{callbacks, credentials};

    git_clone_options options;
    git_clone_options_init(&options, GIT_CLONE_OPTIONS_VERSION);
    // Through the transport even for a local path, so progress and cancelling work the same.
    options.local = GIT_CLONE_NO_LOCAL;
    fill_remote_callbacks(options.fetch_opts.callbacks, transfer);

    git_repository* repository = nullptr;
    const int status = libgit2_clone(&repository, split.address.toUtf8().constData(), path_bytes(folder).constData(), &options);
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
    // Looked at after the clean-up, so a cancelled clone leaves as little behind as a failed one.
    if (transfer.cancelled() || credentials.declined)
        return {false, QStringLiteral("Clone cancelled")};
    return {false, QStringLiteral("Clone failed: ") + reason};
}

GitResult push_to_origin(const QString& repository_path, const RemoteCallbacks& callbacks)
{
    Repository repository;
    // The operation opens a handle of its own from the path and closes it on return, so it shares
    // none with its caller.
    if (git_repository_open(repository.out(), path_bytes(repository_path).constData()) != 0)
        return failure(QStringLiteral("Push failed: "));
    Remote remote;
    if (git_remote_lookup(remote.out(), repository, "origin") != 0)
        return {false, QStringLiteral("No remote origin")};
    // A remote may have no URL; an empty text is then not local and leaves the report to the push
    // itself.
    const QString url = QString::fromUtf8(git_remote_url(remote) ? git_remote_url(remote) : "");
    if (const GitResult local = use_local_folder(repository, remote, url, QStringLiteral("Push failed: ")); !local.ok)
        return local;

    // Refspecs configured for the remote take precedence. Passing null to the push below makes
    // libgit2 use them.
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
        // A branch without commits has its own error code, which allows a clearer answer than
        // libgit2's text.
        if (status == GIT_EUNBORNBRANCH)
            return {false, QStringLiteral("Nothing to push: no commits yet")};
        if (status != 0)
            return failure(QStringLiteral("Push failed: "));
        if (!git_reference_is_branch(head))
            return {false, QStringLiteral("Push failed: HEAD is not on a branch")};
        // For "main" this is "refs/heads/main:refs/heads/main". Without a leading "+" the push is
        // not forced, so the server can refuse one that would drop commits.
        refspec = QByteArray(git_reference_name(head)) + ':' + git_reference_name(head);
    }
    // The array points into `refspec`, which must stay unchanged until the push has returned.
    char* refspec_text = refspec.data();
    git_strarray refspecs{&refspec_text, 1};

    const SplitAddress split = split_address(url);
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
    // The push call can succeed as a whole while the server refused single references, so a zero
    // return alone does not mean that the branch arrived.
    if (!transfer.rejected.isEmpty())
        return {false, QStringLiteral("Push rejected: ") + transfer.rejected.join(QStringLiteral(", "))};
    return done(QStringLiteral("Pushed to origin"));
}

// An unborn branch, a detached HEAD and a branch without an upstream all end at "origin". The name
// is not checked, so the caller must be ready for a remote that does not exist.
QString tracking_remote(git_repository* repository)
{
    Reference head;
    if (git_repository_head(head.out(), repository) == 0 && git_reference_is_branch(head)) {
        git_buf name = GIT_BUF_INIT;
        if (git_branch_upstream_remote(&name, repository, git_reference_name(head)) == 0) {
            const QString remote = QString::fromUtf8(name.ptr, qsizetype(name.size));
            git_buf_dispose(&name);
            return remote;
        }
    }
    return QStringLiteral("origin");
}

// Returns a short name such as "origin/main", or an empty text with the reason in `error` when
// that is given. It looks only at references already in the repository and contacts no server.
QString pull_source(git_repository* repository, QString* error)
{
    Reference head;
    const int status = git_repository_head(head.out(), repository);
    if (status != 0 || !git_reference_is_branch(head)) {
        if (error)
            *error = status == GIT_EUNBORNBRANCH ? QStringLiteral("no commits yet") : QStringLiteral("HEAD is not on a branch");
        return QString();
    }
    Reference upstream;
    if (git_branch_upstream(upstream.out(), head) == 0)
        return QString::fromUtf8(git_reference_shorthand(upstream));
    // Not configured: the branch of the same name on the remote, as a first push leaves it.
    const QString same = tracking_remote(repository) + QLatin1Char('/') + QString::fromUtf8(git_reference_shorthand(head));
    Reference remote_branch;
    if (git_branch_lookup(remote_branch.out(), repository, same.toUtf8().constData(), GIT_BRANCH_REMOTE) == 0)
        return same;
    if (error)
        *error = QStringLiteral("no tracking branch for ") + QString::fromUtf8(git_reference_shorthand(head));
    return QString();
}

GitResult fetch_from_remote(const QString& repository_path, const RemoteCallbacks& callbacks)
{
    Repository repository;
    if (git_repository_open(repository.out(), path_bytes(repository_path).constData()) != 0)
        return failure(QStringLiteral("Fetch failed: "));
    const QString name = tracking_remote(repository);
    Remote remote;
    if (git_remote_lookup(remote.out(), repository, name.toUtf8().constData()) != 0)
        return {false, QStringLiteral("No remote ") + name};
    const QString url = QString::fromUtf8(git_remote_url(remote) ? git_remote_url(remote) : "");
    if (const GitResult local = use_local_folder(repository, remote, url, QStringLiteral("Fetch failed: ")); !local.ok)
        return local;
    const SplitAddress split = split_address(url);
    CredentialProvider credentials(callbacks);
    Transfer transfer{callbacks, credentials};
    git_fetch_options options;
    git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
    fill_remote_callbacks(options.callbacks, transfer);
    // Branches deleted on the remote leave the list of remote-tracking ones too.
    options.prune = GIT_FETCH_PRUNE;
    // The null stands for the refspecs configured for the remote, and the last argument is the
    // text for the reference logs. Only references and objects are updated; the working folder
    // stays as it is.
    if (git_remote_fetch(remote, nullptr, &options, "fetch") != 0) {
        if (transfer.cancelled() || credentials.declined)
            return {false, QStringLiteral("Fetch cancelled")};
        return {false, QStringLiteral("Fetch failed: ") + without_secret(git_error_text(), split)};
    }
    return done(QStringLiteral("Fetched from ") + name);
}

// An empty list means either no changes or a failed status call, so a caller that acts on "no
// changes" must pass `error` and test it.
QStringList tracked_changes(git_repository* repository, QString* error)
{
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    // Staged changes and unstaged ones both count, since a forced checkout discards the two alike.
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
    StatusList list;
    QStringList files;
    if (git_status_list_new(list.out(), repository, &options) != 0) {
        if (error)
            *error = git_error_text();
        return files;
    }
    const size_t count = git_status_list_entrycount(list);
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* entry = git_status_byindex(list, i);
        // The mask removes the untracked and ignored bits, and an entry with nothing left is
        // passed over. One that is modified in the working folder keeps its bit and is listed.
        if (!(entry->status & ~unsigned(GIT_STATUS_WT_NEW | GIT_STATUS_IGNORED)))
            continue;
        // A staged change carries the difference from HEAD to the index. One that is only in the
        // working folder has that pointer null and is described by the other difference.
        const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
        const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
        files.append(QString::fromUtf8(path));
    }
    return files;
}

// Also false when the status cannot be read, which is why merge_branch tests the error text as
// well.
bool has_tracked_changes(git_repository* repository, QString* error)
{
    return !tracked_changes(repository, error).isEmpty();
}

QString discard_question(const QStringList& files)
{
    // Keeps the dialog to a readable size: 20 files give 15 names and "and 5 more".
    constexpr int shown = 15;
    QString text = QStringLiteral("Tracked files have uncommitted changes. Discard them?\n\n")
                   + files.mid(0, shown).join(QLatin1Char('\n'));
    if (files.size() > shown)
        text += QStringLiteral("\nand %1 more").arg(files.size() - shown);
    return text;
}

GitResult check_repository_folder(const QString& folder)
{
    if (!git_library_init())
        return {false, QStringLiteral("Git not installed")};
    Repository repository;
    // Without the search flag a subfolder would open the repository around it; here only the
    // folder itself counts.
    if (git_repository_open_ext(repository.out(), path_bytes(folder).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr) != 0)
        return {false, QStringLiteral("Not git repo ") + folder};
    // A project file belongs in a working folder, never among the repository's own files.
    if (git_repository_is_bare(repository))
        return {false, QStringLiteral("Bare repository, no working folder: ") + folder};
    // Opening the ".git" folder succeeds as well, but its working folder is the parent, so the
    // comparison turns it away. Both sides are canonical, so a path through a link still matches.
    if (work_folder(repository) != QFileInfo(folder).canonicalFilePath())
        return {false, QStringLiteral("Not a working folder: ") + folder};
    return done(QStringLiteral("Open repository ") + folder);
}

GitResult change_branch(git_repository* repository, const QString& name,
                        const std::function<bool(const QStringList& files)>& confirm_discard)
{
    if (is_bare(repository))
        return {false, QStringLiteral("Branch failed: the repository has no working folder")};
    Index index;
    if (fresh_index(repository, index) != 0)
        return failure(QStringLiteral("Branch failed: "));
    const QByteArray name_bytes = name.toUtf8();

    // Find what HEAD is to follow before anything changes.
    git_oid target;
    QByteArray local_branch;  // refs/heads/... HEAD is to stand on; empty for a detached HEAD
    QByteArray new_branch;    // a local branch to create, tracking `upstream`
    QByteArray upstream;
    Reference local, remote;
    Object revision;
    // The order decides between equal names: a local branch wins over a remote one, and both win
    // over a tag or other revision. A revision leaves `local_branch` empty, which later detaches
    // HEAD.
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
        // The remote's name and one slash are cut off: for "origin/x" the size is 6, so the text
        // from position 7 is "x". Splitting at the first slash would go wrong for a remote whose
        // own name contains one.
        new_branch = upstream.mid(int(remote_name.size) + 1);
        git_buf_dispose(&remote_name);
        Reference existing;
        // Choosing "origin/x" while a local "x" exists is refused rather than moving that branch,
        // which may hold commits of its own.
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

    // Everything is checked before anything changes. Consent covers tracked changes only: an
    // untracked or ignored file in the way is the user's too, and stops the switch.
    const CheckoutCheck check = check_checkout(repository, index, &target);
    if (!check.error.isEmpty())
        return {false, QStringLiteral("Branch failed: ") + check.error};
    // Files in `changed` are not reported here, because the question below can still get consent
    // for them.
    if (!check.untracked.isEmpty())
        return {false, QStringLiteral("Branch not changed: ") + CheckoutCheck{check.untracked, {}, {}}.in_the_way()};
    QString error;
    const QStringList changes = tracked_changes(repository, &error);
    if (!error.isEmpty())
        return {false, QStringLiteral("Branch failed: ") + error};
    // The question lists every tracked change, also those the target does not touch, because the
    // forced checkout resets them all. Without a callback the answer counts as no.
    if (!changes.isEmpty() && !(confirm_discard && confirm_discard(changes)))
        return {false, QStringLiteral("Branch not changed")};

    // Holds a branch made by this call and no other, so the clean-up below cannot delete one that
    // existed before.
    Reference created;
    if (!new_branch.isEmpty()) {
        Commit commit;
        if (git_commit_lookup(commit.out(), repository, &target) != 0
            || git_branch_create(created.out(), repository, new_branch.constData(), commit, 0) != 0)
            return failure(QStringLiteral("Branch failed: "));
        // The result is built before the branch is deleted, since the deletion is another libgit2
        // call and could replace the error.
        if (git_branch_set_upstream(created, upstream.constData()) != 0) {
            GitResult result = failure(QStringLiteral("Branch failed: "));
            git_branch_delete(created);
            return result;
        }
    }
    // With consent the tracked changes are overwritten; otherwise a change in the way stops it.
    const GitResult switched =
        switch_tree(repository, index, &target, changes, !changes.isEmpty(), QStringLiteral("Branch failed: "), [&] {
            return local_branch.isEmpty() ? git_repository_set_head_detached(repository, &target)
                                          : git_repository_set_head(repository, local_branch.constData());
        });
    if (!switched.ok) {
        // HEAD was not moved, so the new branch is unused and is removed; a second try would
        // otherwise stop at "already exists".
        if (created)
            git_branch_delete(created);
        return switched;
    }
    return done(QStringLiteral("Switched to ") + name);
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
    if (fresh_index(repository, index) != 0)
        return failure(QStringLiteral("Commit failed: "));

    const QString root = work_folder(repository);
    QStringList skipped;
    // Undoes the staging done so far by rereading the index file, which is not written until every
    // path has been handled. The error text is taken before that read.
    auto give_up = [&](const QString& prefix) {
        GitResult result = failure(prefix);
        git_index_read(index, 1);  // the shared index object drops what was added in memory
        return result;
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A link is content like any other: it is staged itself, never what it points at.
        const bool link = info.isSymLink();
        const bool folder = info.isDir() && !link;
        // A file, link or missing entry is placed by its folder, which may still exist.
        QString full = folder ? info.canonicalFilePath() : QString();
        // The canonical path is empty for a missing file. For a deleted "/link/x", where "/link"
        // leads to "/repo/a", the parent resolves to "/repo/a" and the result is "/repo/a/x",
        // which can be compared with the canonical root.
        if (full.isEmpty()) {
            const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
            full = parent.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : join_path(parent, info.fileName());
        }
        QString relative;
        // The root itself gives an empty relative path, which stands for the whole working folder
        // below. The slash in the next test keeps "/repo2/x" from passing as a path in "/repo".
        if (full == root)
            relative = QString();
        else if (full.startsWith(root + QLatin1Char('/')))
            relative = full.mid(root.size() + 1);
        else {
            skipped.append(path);
            continue;
        }
        // The repository's own files are never staged. The slash in the second test lets
        // ".gitignore" through.
        if (relative == QLatin1String(".git") || relative.startsWith(QLatin1String(".git/"))) {
            skipped.append(path);
            continue;
        }
        const QByteArray bytes = relative.toUtf8();
        int status = 0;
        if (folder) {
            // libgit2's array type wants a non-const pointer. It points into `bytes`, which lives
            // until the end of this round of the loop.
            char* pattern = const_cast<char*>(bytes.constData());
            git_strarray pathspec{&pattern, 1};
            const git_strarray* which = relative.isEmpty() ? nullptr : &pathspec;
            // The flag turns pattern matching off, so a folder named "a[1]" stands for itself and
            // not for "a1". A null path list covers everything.
            status = git_index_add_all(index, which, GIT_INDEX_ADD_DISABLE_PATHSPEC_MATCH, nullptr, nullptr);
            // The second pass brings existing entries up to date and drops those whose files are
            // gone from the folder.
            if (status == 0)
                status = git_index_update_all(index, which, nullptr, nullptr);
        }
        else if (link || info.exists())
            status = git_index_add_bypath(index, bytes.constData());
        else
            status = git_index_remove_bypath(index, bytes.constData());
        if (status != 0)
            return give_up(QStringLiteral("Commit failed: "));
    }

    const QString skipped_text =
        skipped.isEmpty() ? QString() : QStringLiteral("; skipped outside the repository: ") + skipped.join(QStringLiteral(", "));
    git_oid tree_id;
    // The tree is made from the index in memory, so its id can be compared with HEAD's before the
    // index file is written.
    if (git_index_write_tree(&tree_id, index) != 0)
        return give_up(QStringLiteral("Commit failed: "));
    Commit parent;
    const bool has_parent = head_commit(repository, parent, nullptr);
    // A merge resolved by hand is committed with the merged commits as further parents, even
    // when its tree is HEAD's (every conflict resolved to our side).
    const bool merging = git_repository_state(repository) == GIT_REPOSITORY_STATE_MERGE;
    // With a parent, nothing changed when the new tree equals the parent's. Before the first
    // commit there is no tree to compare with, so an empty index decides.
    const bool nothing = merging ? false
                         : has_parent ? git_oid_equal(&tree_id, git_commit_tree_id(parent))
                                      : git_index_entrycount(index) == 0;
    // Written even when there is nothing to commit. If a change was staged earlier and the file
    // has since gone back to HEAD's content, the file on disk would otherwise still hold the old
    // staged version.
    if (git_index_write(index) != 0)
        return give_up(QStringLiteral("Commit failed: "));
    if (nothing)
        return {false, QStringLiteral("Nothing to commit") + skipped_text};
    if (git_index_has_conflicts(index))
        return {false, QStringLiteral("Commit failed: unresolved conflicts")};

    Tree tree;
    if (git_tree_lookup(tree.out(), repository, &tree_id) != 0)
        return failure(QStringLiteral("Commit failed: "));
    // libgit2 takes a plain function pointer, so the lambda cannot capture anything and gets the
    // repository and the list through the payload instead.
    struct MergeHeads {
        git_repository* repository;
        std::vector<std::unique_ptr<Commit>> commits;
    } merged{repository, {}};
    if (merging)
        git_repository_mergehead_foreach(
            repository,
            [](const git_oid* id, void* payload) {
                auto* heads = static_cast<MergeHeads*>(payload);
                auto commit = std::make_unique<Commit>();
                if (git_commit_lookup(commit->out(), heads->repository, id) == 0)
                    heads->commits.push_back(std::move(commit));
                return 0;
            },
            &merged);
    // HEAD's commit comes first, as Git treats the first parent as the line being continued, and
    // the merged commits follow. The list is empty for the first commit of a repository.
    std::vector<const git_commit*> parents;
    if (has_parent)
        parents.push_back(parent.get());
    for (const auto& commit : merged.commits)
        parents.push_back(commit->get());
    git_oid commit_id;
    // Naming "HEAD" makes libgit2 move the current branch to the new commit, and creates that
    // branch if it has no commit yet.
    if (git_commit_create(&commit_id, repository, "HEAD", signature, signature, nullptr, message.toUtf8().constData(),
                          tree, parents.size(), parents.data()) != 0)
        return failure(QStringLiteral("Commit failed: "));
    // Ends the merge state only once the commit exists. Cleared earlier, a failed commit could not
    // be tried again with its merged parents.
    if (merging)
        git_repository_state_cleanup(repository);
    return done(QStringLiteral("Committed") + skipped_text);
}

namespace {

// A merge's checkout: what is in the way is named before anything is written.
GitResult checked_switch(git_repository* repository, git_index* index, const git_oid* commit_id,
                         const std::function<int()>& move)
{
    const CheckoutCheck check = check_checkout(repository, index, commit_id);
    if (!check.error.isEmpty())
        return {false, QStringLiteral("Merge failed: ") + check.error};
    // Unlike a branch switch, a merge asks for no consent, so changed files stop it just as
    // untracked ones do.
    if (!check.untracked.isEmpty() || !check.changed.isEmpty())
        return {false, QStringLiteral("Merge failed: ") + check.in_the_way()};
    // The empty list and the false fit together: nothing is discarded, so there are no further
    // paths to back up.
    return switch_tree(repository, index, commit_id, {}, false, QStringLiteral("Merge failed: "), move);
}

}  // namespace

GitResult merge_branch(git_repository* repository, const QString& name)
{
    if (is_bare(repository))
        return {false, QStringLiteral("Merge failed: the repository has no working folder")};
    // Starting during an unfinished merge, rebase or similar would mix two operations in one
    // repository state.
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return {false, QStringLiteral("Merge failed: another operation is in progress")};
    Index index;
    if (fresh_index(repository, index) != 0)
        return failure(QStringLiteral("Merge failed: "));

    const QByteArray name_bytes = name.toUtf8();
    AnnotatedCommit theirs;
    Reference branch;
    Object revision;
    // Names are looked up in the same order as in change_branch: local branch, remote branch, then
    // any revision that leads to a commit.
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
    // A branch without commits is handled like a fast-forward, since move_head can create it. If
    // the user's configuration forbids fast-forwards, control passes on to the real merge below.
    if ((analysis & (GIT_MERGE_ANALYSIS_FASTFORWARD | GIT_MERGE_ANALYSIS_UNBORN))
        && !(preference & GIT_MERGE_PREFERENCE_NO_FASTFORWARD)) {
        // A change in the way of the new files stops it before it writes anything.
        const GitResult moved = checked_switch(repository, index, their_id, [&] {
            return move_head(repository, their_id, log_message.constData());
        });
        return moved.ok ? done(QStringLiteral("Fast-forwarded to ") + name) : moved;
    }
    if (!(analysis & GIT_MERGE_ANALYSIS_NORMAL))
        return {false, QStringLiteral("Merge failed: nothing to merge")};

    QString error;
    // A real merge wants no uncommitted tracked changes at all, while the fast-forward above is
    // stopped only by those in its way. An unreadable status counts as a reason to stop.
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
    // The merge call returns success even with conflicts, so the resulting index has to be asked.
    if (git_index_has_conflicts(merged)) {
        QStringList files;
        ConflictIterator conflicts;
        if (git_index_conflict_iterator_new(conflicts.out(), merged) == 0) {
            const git_index_entry *ancestor, *our, *their;
            while (git_index_conflict_next(&ancestor, &our, &their, conflicts) == 0) {
                // A side is null where the file does not exist: deleted by us and changed by them
                // leaves `our` null, and the path then comes from `their`. The ancestor is the
                // last resort.
                const git_index_entry* entry = our ? our : their ? their : ancestor;
                const QString file = QString::fromUtf8(entry->path);
                if (!files.contains(file))
                    files.append(file);
            }
        }
        return {false, QStringLiteral("Merge conflict in: ") + files.join(QStringLiteral(", "))};
    }

    Signature signature;
    // The identity is needed only for a merge commit, so a missing one does not stop a
    // fast-forward.
    if (git_signature_default(signature.out(), repository) != 0)
        return failure(QStringLiteral("Merge failed: "), QStringLiteral("no user name and email configured"));
    git_oid tree_id;
    Tree tree;
    // The merged index exists only in memory and belongs to no repository, so the one that is to
    // receive the tree is named explicitly.
    if (git_index_write_tree_to(&tree_id, merged, repository) != 0 || git_tree_lookup(tree.out(), repository, &tree_id) != 0)
        return failure(QStringLiteral("Merge failed: "));
    const git_commit* parents[] = {ours.get(), their_commit.get()};
    const QByteArray message = "Merge " + name_bytes + "\n";
    git_oid merge_id;
    // With a null reference the commit is stored but no branch moves to it. HEAD follows only
    // after the checkout below has succeeded; if that fails, the commit stays unreferenced and the
    // branch is as before.
    if (git_commit_create(&merge_id, repository, nullptr, signature, signature, nullptr, message.constData(), tree, 2,
                          parents) != 0)
        return failure(QStringLiteral("Merge failed: "));
    // The files are checked out from the finished merge commit, with the same backup and undo as a
    // fast-forward, and the branch moves as the last step.
    const GitResult moved = checked_switch(repository, index, &merge_id, [&] {
        return move_head(repository, &merge_id, log_message.constData());
    });
    return moved.ok ? done(QStringLiteral("Merged ") + name) : moved;
}

}  // namespace tavri
