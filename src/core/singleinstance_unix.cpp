// The single-instance channel on Linux and macOS: a Unix stream socket, read from the event loop
// through QSocketNotifier, so the start needs Qt Core only.
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // macOS: SO_NOSIGPIPE is set on the socket instead
#endif

namespace tavri {

namespace {

// Owns one descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int new_stream_socket()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
    return fd;
}

// False when the path does not fit a socket address.
bool socket_address(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool wait_for(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

enum class Connection { Connected, NoListener, Busy };

// A listener whose queue is full (it no longer accepts) is Busy until the deadline.
Connection connect_to(int fd, const QString& path, const QDeadlineTimer& deadline)
{
    sockaddr_un address;
    if (!socket_address(path, address))
        return Connection::NoListener;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return Connection::Connected;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (!wait_for(fd, POLLOUT, deadline))
                return Connection::Busy;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == 0 ? Connection::Connected : Connection::NoListener;
        }
        if (errno != EAGAIN)
            return Connection::NoListener;  // no file, or a socket nobody listens on
        if (deadline.hasExpired())
            return Connection::Busy;
        ::usleep(10 * 1000);
    }
}

bool send_all(int fd, const QByteArray& data, const QDeadlineTimer& deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t written = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN && wait_for(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool is_socket_file(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// A socket that answers a connection belongs to a live instance.
bool someone_listens(const QString& path)
{
    Descriptor probe(new_stream_socket());
    return probe.valid() && connect_to(probe.get(), path, QDeadlineTimer(500)) != Connection::NoListener;
}

}  // namespace

HandoverResult hand_over(const QString& socket_path, const Handover& handover, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    Descriptor socket(new_stream_socket());
    if (!socket.valid())
        return HandoverResult::NoInstance;
    switch (connect_to(socket.get(), socket_path, deadline)) {
    case Connection::NoListener:
        return HandoverResult::NoInstance;
    case Connection::Busy:
        return HandoverResult::NoAnswer;
    case Connection::Connected:
        break;
    }
    if (!send_all(socket.get(), encode_handover(handover), deadline))
        return HandoverResult::NoAnswer;
    const QByteArray confirmation(HANDOVER_CONFIRMATION);
    QByteArray answer;
    while (answer.size() < confirmation.size() && wait_for(socket.get(), POLLIN, deadline)) {
        char buffer[16];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;  // closed without a confirmation: the message was refused
        answer.append(buffer, got);
    }
    return answer.startsWith(confirmation) ? HandoverResult::Delivered : HandoverResult::NoAnswer;
}

namespace {

// One sender's connection: read until its message is complete, refused, or too slow.
class InstanceConnection : public QObject {
public:
    using Done = std::function<void(const Handover&, bool sender_waits)>;

    InstanceConnection(int fd, QObject* parent, Done done)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), done_(std::move(done))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &InstanceConnection::read_available);
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, &InstanceConnection::end);
        limit_.start(HANDOVER_RECEIVE_LIMIT_MS);
    }

private:
    void read_available()
    {
        char chunk[64 * 1024];
        bool closed = false;
        for (;;) {
            const ssize_t got = ::recv(fd_.get(), chunk, sizeof(chunk), 0);
            if (got > 0) {
                received_.append(chunk, got);
                if (received_.size() > MAX_HANDOVER + 4)
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            closed = got == 0 || errno != EAGAIN;
            break;
        }
        Handover handover;
        switch (read_handover(received_, handover)) {
        case Reception::Incomplete:
            if (closed)
                end();
            return;
        case Reception::Refused:
            end();
            return;
        case Reception::Complete:
            break;
        }
        // A sender that has closed its end makes the write fail.
        const QByteArray confirmation(HANDOVER_CONFIRMATION);
        const bool sender_waits =
            ::send(fd_.get(), confirmation.constData(), size_t(confirmation.size()), MSG_NOSIGNAL) == confirmation.size();
        end();
        done_(handover, sender_waits);
    }

    void end()
    {
        notifier_.setEnabled(false);
        limit_.stop();
        fd_.reset();
        deleteLater();
    }

    Descriptor fd_;
    QSocketNotifier notifier_;
    QTimer limit_;
    QByteArray received_;
    Done done_;
};

}  // namespace

InstanceLock::InstanceLock(const QString& socket_path) : path_(socket_path + QStringLiteral(".lock")) {}

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::try_lock()
{
    if (fd_ >= 0)
        return true;
    // Nothing is written to the file and nothing synced: the lock is the open file's flock, which
    // ends with the process. (A lock file with the owner's id in it, synced to disk, cost every
    // start milliseconds of waiting where the runtime folder is on a disk.)
    const QByteArray name = QFile::encodeName(path_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        Descriptor fd(::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
        unusable_ = !fd.valid();
        if (!fd.valid())
            return false;
        int result;
        do
            result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            // Held by another process; a file system without locks cannot elect anyone.
            unusable_ = errno != EWOULDBLOCK;
            return false;
        }
        // The holder removes the file as it lets go: a lock taken on a file no longer at the path
        // (opened just before) holds nothing, so it is tried again on the file there now.
        struct stat locked {}, named {};
        if (::fstat(fd.get(), &locked) == 0 && ::stat(name.constData(), &named) == 0 && locked.st_dev == named.st_dev
            && locked.st_ino == named.st_ino) {
            fd_ = fd.release();
            return true;
        }
    }
    return false;
}

bool InstanceLock::unusable() const
{
    return fd_ < 0 && unusable_;
}

bool InstanceLock::is_locked() const
{
    return fd_ >= 0;
}

void InstanceLock::unlock()
{
    if (fd_ < 0)
        return;
    // Removed first: a start that opens the name afterwards makes a new file and locks that.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

struct InstanceServer::Listener {
    Descriptor fd;
    std::unique_ptr<QSocketNotifier> notifier;
    QString path;
    // The socket file this instance made: closing removes that file only, never one a later
    // instance put in its place.
    dev_t device = 0;
    ino_t inode = 0;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), listener_(std::make_unique<Listener>()) {}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const QString& socket_path, bool take_over)
{
    close();
    // Only a socket is ever replaced, never a file someone put there.
    const QByteArray name = QFile::encodeName(socket_path);
    struct stat existing {};
    if (::lstat(name.constData(), &existing) == 0) {
        if (!is_socket_file(socket_path))
            return false;
        if (!take_over && someone_listens(socket_path))
            return false;
    }
    // Bound under a name of its own, made this user's only, listening, then renamed over the
    // path in one step: nobody reaches it before its permissions are set.
    const QString fresh = socket_path + QLatin1Char('.') + QString::number(::getpid());
    const QByteArray fresh_name = QFile::encodeName(fresh);
    sockaddr_un address;
    Descriptor fd(new_stream_socket());
    if (!fd.valid() || !socket_address(fresh, address))
        return false;
    ::unlink(fresh_name.constData());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    struct stat made {};
    const bool ready = ::chmod(fresh_name.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd.get(), 16) == 0
                       && ::lstat(fresh_name.constData(), &made) == 0
                       && ::rename(fresh_name.constData(), name.constData()) == 0;
    if (!ready) {
        ::unlink(fresh_name.constData());
        return false;
    }
    listener_->path = socket_path;
    listener_->device = made.st_dev;
    listener_->inode = made.st_ino;
    listener_->notifier = std::make_unique<QSocketNotifier>(fd.get(), QSocketNotifier::Read);
    connect(listener_->notifier.get(), &QSocketNotifier::activated, this, &InstanceServer::accept_connections);
    listener_->fd.reset(fd.release());
    return true;
}

bool InstanceServer::is_listening() const
{
    return listener_->fd.valid();
}

void InstanceServer::close()
{
    if (!listener_->fd.valid())
        return;
    listener_->notifier.reset();
    listener_->fd.reset();
    // Removing the socket lets the next start see at once that nobody runs.
    const QByteArray name = QFile::encodeName(listener_->path);
    struct stat current {};
    if (::lstat(name.constData(), &current) == 0 && current.st_dev == listener_->device
        && current.st_ino == listener_->inode)
        ::unlink(name.constData());
}

void InstanceServer::accept_connections()
{
    for (;;) {
        const int fd = ::accept(listener_->fd.get(), nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;  // none waiting (the listening socket does not block)
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        new InstanceConnection(fd, this, [this](const Handover& handover, bool sender_waits) {
            deliver(handover, sender_waits);
        });
    }
}

}  // namespace tavri

#endif
