#pragma once
// The Git commands' repository work on libgit2: init, clone and push (with transfer progress,
// cancelling and credentials), switching branches, committing paths and merging. Each call
// returns a short English text for the status line; nothing here touches a widget, so clone
// and push can run on a worker thread with plain values.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct git_repository;
struct git_credential;

namespace tavri {

struct GitResult {
    bool ok = false;
    // The status-line text: what was done, or why it failed.
    QString message;
};

// libgit2's transfer counters: fetching (objects, bytes, indexing) or pushing.
struct TransferProgress {
    bool push = false;
    unsigned total_objects = 0;
    unsigned received_objects = 0;
    unsigned indexed_objects = 0;
    unsigned total_deltas = 0;
    unsigned indexed_deltas = 0;
    quint64 bytes = 0;
};
// One line for the progress dialog, e.g. "Objects 12/200, 34 KiB, indexed 5/200".
QString progress_text(const TransferProgress& progress);
// The progress bar's value out of 1000.
int progress_permille(const TransferProgress& progress);

struct Credentials {
    QString user;
    QString secret;
};

// Hooks of a network operation; each is called on the thread that runs the operation.
struct RemoteCallbacks {
    std::function<void(const TransferProgress&)> progress;
    // True once the user asked to stop; the operation then ends as cancelled.
    std::function<bool()> cancelled;
    // Asks for an HTTPS user name and password or token for `address` (no user info in it);
    // nothing when the user declined.
    std::function<std::optional<Credentials>(const QString& address, const QString& user)> ask_credentials;
};

// An address split so that a password typed into it is never stored or shown: `address` keeps
// at most the user name.
struct SplitAddress {
    QString address;
    QString user;
    QString password;
};
SplitAddress split_address(const QString& address);

// Answers libgit2's credential requests: SSH through the agent, then the default key files;
// HTTPS with the password from the address, then by asking. Stops after a few failed tries.
class CredentialProvider {
public:
    CredentialProvider(const RemoteCallbacks& callbacks, const QString& address_password = QString());
    int acquire(git_credential** out, const char* url, const char* username_from_url, unsigned allowed_types);
    // Set when the user declined to give credentials.
    bool declined = false;

private:
    const RemoteCallbacks& callbacks_;
    QString address_password_;
    bool agent_tried_ = false;
    int key_file_ = 0;
    int asked_ = 0;
};

// The text of libgit2's last error, or `fallback` when it has none.
QString git_error_text(const QString& fallback = QStringLiteral("unknown error"));

// Creates a repository in `folder` (a working folder with ".git").
GitResult init_repository(const QString& folder);

// Clones `address` into `folder` itself. A folder with content is refused untouched; after a
// failure or a cancel, what the clone created is removed again. A local path that does not
// exist is named as such.
GitResult clone_repository(const QString& address, const QString& folder, const RemoteCallbacks& callbacks);

// Pushes the current branch (or the remote's configured push refspecs) of the repository in
// `repository_path` to the remote "origin". A relative local address is taken from the
// repository's working folder, as the git command line does.
GitResult push_to_origin(const QString& repository_path, const RemoteCallbacks& callbacks);

// The remote the current branch tracks, "origin" when it tracks none.
QString tracking_remote(git_repository* repository);
// What Pull merges after the fetch: the current branch's upstream ("origin/main"), or the branch
// of the same name on the tracking remote; empty (and why in `error`) when there is none.
QString pull_source(git_repository* repository, QString* error = nullptr);
// Fetches the tracking remote of the repository in `repository_path` with its configured
// refspecs, removing remote-tracking branches that the remote no longer has. The working folder,
// the index and the local branches stay as they are.
GitResult fetch_from_remote(const QString& repository_path, const RemoteCallbacks& callbacks);

// True when the index or the working tree holds uncommitted changes to tracked files; an error
// text in `error` when the status could not be read.
bool has_tracked_changes(git_repository* repository, QString* error = nullptr);
// The tracked files (relative paths) whose changes in the index or the working tree a switch
// would discard.
QStringList tracked_changes(git_repository* repository, QString* error = nullptr);

// The consent question of a branch switch, naming the files whose changes it discards.
QString discard_question(const QStringList& files);

// Whether `folder` can be opened as a repository project: the status text when it cannot.
GitResult check_repository_folder(const QString& folder);

// Points HEAD at `name` and makes index and working tree match it. `name` is a local branch,
// a remote branch ("origin/x", or "x" when only a remote has it; a new local branch tracking it
// is made), or any revision (HEAD then stands on its commit). An untracked or ignored file in
// the way stops it and is named. When tracked files have changes, `confirm_discard` is asked
// with their names; without consent nothing changes. A switch that fails part way puts the
// files it touched and the index back as they were.
GitResult change_branch(git_repository* repository, const QString& name,
                        const std::function<bool(const QStringList& files)>& confirm_discard);

// Adds `paths` (files, links or folders, full paths) to the index as it is on disk and commits
// it with `message`; with no paths, what was staged already is committed. Paths outside the
// working folder are skipped and named; an index equal to HEAD's tree makes no commit.
GitResult commit_paths(git_repository* repository, const QStringList& paths, const QString& message);

// Merges branch or revision `name` into HEAD: a fast-forward where possible, otherwise a merge
// commit. On conflicts, or files in the way, nothing is changed and the files are named.
GitResult merge_branch(git_repository* repository, const QString& name);

}  // namespace tavri
