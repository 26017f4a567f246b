// The single-instance channel on Windows: Qt Network's local socket, a named pipe there.
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace tavri {

struct InstanceServer::Listener {
    QLocalServer server;
};

// One deadline covers connecting, sending and waiting for the answer, so a slow connection leaves
// less time for the rest.
HandoverResult hand_over(const QString& socket_path, const Handover& handover, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    // A socket still connecting when the wait ends has found a server that is too busy; any other
    // state means the connection failed outright.
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return socket.state() == QLocalSocket::ConnectingState ? HandoverResult::NoAnswer : HandoverResult::NoInstance;
    socket.write(encode_handover(handover));
    const QByteArray confirmation(HANDOVER_CONFIRMATION);
    QByteArray answer;
    while (!deadline.hasExpired()) {
        // The written bytes are only buffered, and no event loop runs here to send them, so they
        // are pushed out before waiting for an answer. The minimum of 1 ms covers a deadline that
        // passes just after the loop's check.
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        else if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        // The answer may come in pieces, such as "o" and then "k\n", so it is gathered before it
        // is compared.
        answer += socket.readAll();
        if (answer.startsWith(confirmation))
            return HandoverResult::Delivered;
        // Three bytes that do not begin with the confirmation can no longer become it, and a
        // closed connection brings nothing more.
        if (answer.size() >= confirmation.size() || socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return HandoverResult::NoAnswer;
}

InstanceLock::InstanceLock(const QString& socket_path) : lock_(socket_path + QStringLiteral(".lock"))
{
    // The running instance holds it for as long as it runs: age never makes it stale, only the
    // end of its process does.
    lock_.setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::try_lock()
{
    // A repeated call by the holder returns true without locking twice. The timeout of 0 makes a
    // held lock fail at once, leaving the waiting to elect_instance.
    return lock_.isLocked() || lock_.tryLock(0);
}

bool InstanceLock::unusable() const
{
    // LockFailedError is the ordinary case of another holder, so the election goes on; other
    // errors, such as missing permission, mean that no lock can be had.
    return !lock_.isLocked() && lock_.error() != QLockFile::NoError && lock_.error() != QLockFile::LockFailedError;
}

bool InstanceLock::is_locked() const
{
    return lock_.isLocked();
}

void InstanceLock::unlock()
{
    lock_.unlock();
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), listener_(std::make_unique<Listener>())
{
    // Set before listen(), because the access rights are applied when the pipe is created.
    listener_->server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&listener_->server, &QLocalServer::newConnection, this, &InstanceServer::accept_connections);
}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const QString& socket_path, bool take_over)
{
    if (!take_over) {
        // A pipe that nobody answers on was left by an instance that no longer runs.
        QLocalSocket probe;
        probe.connectToServer(socket_path);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(socket_path);
    return listener_->server.listen(socket_path);
}

bool InstanceServer::is_listening() const
{
    return listener_->server.isListening();
}

void InstanceServer::close()
{
    if (listener_->server.isListening())
        listener_->server.close();
}

void InstanceServer::accept_connections()
{
    while (QLocalSocket* socket = listener_->server.nextPendingConnection()) {
        // Shared by all readyRead calls of this connection, as a message may arrive in several
        // parts; it is freed when the socket is destroyed.
        auto buffer = new QByteArray;
        auto limit = new QTimer(socket);
        limit->setSingleShot(true);
        // A sender that has not finished within the limit is cut off; the abort leads to
        // disconnected, which deletes the socket and, with it, the timer.
        connect(limit, &QTimer::timeout, socket, &QLocalSocket::abort);
        limit->start(HANDOVER_RECEIVE_LIMIT_MS);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, limit] {
            *buffer += socket->readAll();
            Handover handover;
            switch (read_handover(*buffer, handover)) {
            case Reception::Incomplete:
                return;
            case Reception::Refused:
                socket->abort();
                return;
            case Reception::Complete:
                break;
            }
            limit->stop();
            socket->write(HANDOVER_CONFIRMATION);
            socket->flush();
            // The write to a sender that has closed its end fails.
            const bool sender_waits = socket->state() == QLocalSocket::ConnectedState;
            // Called after the state was read, since it changes that state; bytes still waiting
            // are written before the connection closes.
            socket->disconnectFromServer();
            deliver(handover, sender_waits);
        });
    }
}

}  // namespace tavri

#endif
