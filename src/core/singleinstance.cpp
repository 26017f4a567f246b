#include "singleinstance.h"
#include "paths.h"

#include "startup.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tavri {

namespace {

const QByteArray CONFIRMATION = QByteArrayLiteral("ok\n");
// How long the running instance waits for a sender to finish its message.
constexpr int RECEIVE_LIMIT_MS = 5000;

bool is_socket_file(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
#else
    Q_UNUSED(path);
    return false;
#endif
}

}  // namespace

QString instance_socket_path(const QString& config_path)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(config_path).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return join_path(folder, QStringLiteral("tavri-") + QString::fromLatin1(digest) + QStringLiteral(".socket"));
}

QByteArray encode_handover(const Handover& handover)
{
    QJsonObject object;
    object.insert(QStringLiteral("folder"), handover.folder);
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(handover.arguments));
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}

std::optional<Handover> decode_handover(const QByteArray& message)
{
    if (message.size() < 4 || message.size() > MAX_HANDOVER + 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    if (qsizetype(length) != message.size() - 4)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.mid(4), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue folder = object.value(QStringLiteral("folder"));
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    if (!folder.isString() || !arguments.isArray())
        return std::nullopt;
    Handover handover;
    handover.folder = folder.toString();
    for (const QJsonValue& argument : arguments.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        handover.arguments.append(argument.toString());
    }
    return handover;
}

QList<OpenTarget> handover_targets(const Handover& handover)
{
    return open_targets(parse_command_line(handover.arguments), handover.folder);
}

HandoverResult hand_over(const QString& socket_path, const Handover& handover, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return socket.state() == QLocalSocket::ConnectingState ? HandoverResult::NoAnswer : HandoverResult::NoInstance;
    socket.write(encode_handover(handover));
    QByteArray answer;
    while (!deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        else if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
        if (answer.startsWith(CONFIRMATION))
            return HandoverResult::Delivered;
        if (answer.size() >= CONFIRMATION.size() || socket.state() != QLocalSocket::ConnectedState)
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

bool InstanceLock::try_lock()
{
    return lock_.isLocked() || lock_.tryLock(0);
}

bool InstanceLock::unusable() const
{
    return !lock_.isLocked() && lock_.error() != QLockFile::NoError && lock_.error() != QLockFile::LockFailedError;
}

StartRole elect_instance(InstanceLock& lock, const QString& socket_path, const Handover& handover, int limit_ms,
                         int answer_ms)
{
    const QDeadlineTimer deadline(limit_ms);
    for (;;) {
        if (lock.try_lock() || lock.unusable())
            return StartRole::Instance;
        // The holder listens once its window is built.
        switch (hand_over(socket_path, handover, answer_ms)) {
        case HandoverResult::Delivered:
            return StartRole::Delivered;
        case HandoverResult::NoAnswer:
            return StartRole::Unanswered;
        case HandoverResult::NoInstance:
            break;
        }
        if (deadline.hasExpired())
            return StartRole::Unanswered;
        QThread::msleep(50);
    }
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept_connections);
}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const QString& socket_path, bool take_over)
{
    // QLocalServer with access options renames its socket over whatever holds the name, so what is
    // there is looked at first: only a socket is ever replaced, never a file someone put there.
    const QFileInfo existing(socket_path);
    if (existing.exists() || existing.isSymLink()) {
        if (!is_socket_file(socket_path))
            return false;
        if (!take_over) {
            // A socket that refuses connections was left by an instance that no longer runs.
            QLocalSocket probe;
            probe.connectToServer(socket_path);
            if (probe.waitForConnected(500))
                return false;
        }
        QLocalServer::removeServer(socket_path);
    }
    return server_.listen(socket_path);
}

void InstanceServer::close()
{
    // Closing also removes the socket file, so the next start does not wait on it.
    if (server_.isListening())
        server_.close();
}

void InstanceServer::accept_connections()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        auto buffer = new QByteArray;
        auto limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, &QLocalSocket::abort);
        limit->start(RECEIVE_LIMIT_MS);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, limit] {
            *buffer += socket->readAll();
            if (buffer->size() < 4)
                return;
            const qint64 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > MAX_HANDOVER) {
                socket->abort();
                return;
            }
            if (buffer->size() < length + 4)
                return;
            limit->stop();
            const std::optional<Handover> handover = decode_handover(*buffer);
            if (!handover) {
                socket->abort();
                return;
            }
            socket->write(CONFIRMATION);
            socket->flush();
            // A start that gave up waiting has opened the files in a window of its own; a window
            // that was only slow must not open them again (the write to a closed peer fails).
            const bool sender_waits = socket->state() == QLocalSocket::ConnectedState;
            socket->disconnectFromServer();
            if (!sender_waits)
                return;
            // The opening may show dialogs with their own loops; it starts once this slot returned.
            const Handover copy = *handover;
            QTimer::singleShot(0, this, [this, copy] { Q_EMIT received(copy.folder, copy.arguments); });
        });
    }
}

}  // namespace tavri
