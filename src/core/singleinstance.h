#pragma once
// One running instance per user and configuration folder: a later start hands its command line
// to the running one through a local socket in the user's runtime folder and ends. Which start
// runs is decided by a lock beside the socket, held by the running instance for its whole life,
// so two starts at the same moment still leave one window.
//
// The channel is a Unix socket on Linux and macOS (singleinstance_unix.cpp) and Qt Network's named
// pipe on Windows (singleinstance_pipe.cpp): Qt Network costs every start its loading, and on Unix
// nothing else at start needs it.
#include "startup.h"

#ifdef Q_OS_WIN
#include <QLockFile>
#endif
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavri {

// What a later start hands over: its working folder and its arguments after the program name.
struct Handover {
    QString folder;
    QStringList arguments;
};

// The socket's path: the user's runtime folder, one name per configuration folder.
QString instance_socket_path(const QString& config_path);

// Length-prefixed JSON; decoding refuses anything malformed or larger than MAX_HANDOVER.
inline constexpr qsizetype MAX_HANDOVER = 1024 * 1024;
QByteArray encode_handover(const Handover& handover);
std::optional<Handover> decode_handover(const QByteArray& message);

// What the running instance opens: the arguments read as start-up reads its command line (lines
// included), each path made absolute against the sender's folder, so a relative name means what
// it meant to the sender.
QList<OpenTarget> handover_targets(const Handover& handover);

// The running instance's answer to a complete message, and how long it waits for one.
inline constexpr char HANDOVER_CONFIRMATION[] = "ok\n";
inline constexpr int HANDOVER_RECEIVE_LIMIT_MS = 5000;

// What the running instance makes of the bytes a sender has sent so far.
enum class Reception {
    Incomplete, // more is to come
    Refused,    // longer than MAX_HANDOVER, or malformed: the sender gets no confirmation
    Complete,   // `handover` holds the message
};
Reception read_handover(const QByteArray& received, Handover& handover);

enum class HandoverResult {
    Delivered,  // the running instance confirmed; this start ends
    NoInstance, // nothing listens (none runs, or a killed one left its socket)
    NoAnswer,   // something listens but did not confirm within the time limit
};
// Blocking: connects, sends and waits for the confirmation for at most `timeout_ms` in all.
HandoverResult hand_over(const QString& socket_path, const Handover& handover, int timeout_ms);

// The lock the running instance holds: the socket's path with ".lock" appended. A lock left by
// a process that was killed is taken over. On Linux and macOS it is an flock on that file, which
// the system lets go when the process ends however it ends; on Windows a QLockFile.
class InstanceLock {
public:
    explicit InstanceLock(const QString& socket_path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // False when another running process holds it.
    bool try_lock();
    // True when the lock cannot be had at all (its folder cannot be written): no election.
    bool unusable() const;
    bool is_locked() const;
    void unlock();

private:
#ifdef Q_OS_WIN
    QLockFile lock_;
#else
    QString path_;
    int fd_ = -1;
    bool unusable_ = false;
#endif
};

enum class StartRole {
    Instance,    // this start holds the lock (or none can be had): it opens the window
    Delivered,   // the running instance took the arguments; this start ends
    Unanswered,  // the holder neither answered nor ended in time: it hangs, this start runs all the same
};
// Blocking. Takes `lock`, or else hands `handover` to its holder, which may still be starting:
// tried again until `limit_ms` have passed, taking the lock should the holder end meanwhile.
// `answer_ms` bounds the wait for one confirmation.
StartRole elect_instance(InstanceLock& lock, const QString& socket_path, const Handover& handover, int limit_ms,
                         int answer_ms);

// The running instance's side.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at `socket_path`, reachable by this user only. A socket nothing answers on is
    // replaced; a live one is left alone unless `take_over` (its owner hangs). False when it
    // cannot listen.
    bool listen(const QString& socket_path, bool take_over);
    void close();
    bool is_listening() const;

Q_SIGNALS:
    // A confirmed handover, delivered from the event loop after the sender has its answer.
    void received(const QString& folder, const QStringList& arguments);

private:
    void accept_connections();
    // Confirms a complete message; opens it only when its sender still waits: a start that gave up
    // has opened the files in a window of its own.
    void deliver(const Handover& handover, bool sender_waits);

    struct Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace tavri
