/*
 * Packs a start's command line into a length-prefixed message, unpacks it again, and decides
 * whether this start becomes the running instance. elect_instance alternates between trying the
 * lock and handing the message to whoever holds it, until one works or time runs out. On the
 * receiving side read_handover judges the bytes gathered so far, deliver passes a finished message
 * on as a signal from the event loop, and handover_targets turns it into paths.
 */
#include "singleinstance.h"
#include "paths.h"

#include "startup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QDeadlineTimer>
#include <QtEndian>

namespace tavri {

QString instance_socket_path(const QString& config_path)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Cleaning first gives "/a/b/" and "/a//b" the same name. It does not make a relative path
    // absolute, so both starts must spell the folder the same way. 16 hex digits keep the name
    // short, as a Unix socket address holds only about a hundred bytes.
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
    // The prefix counts the body alone: a 300-byte body gets 00 00 01 2C and makes a 304-byte
    // message.
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}

std::optional<Handover> decode_handover(const QByteArray& message)
{
    if (message.size() < 4 || message.size() > MAX_HANDOVER + 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    // The sizes must match exactly, so bytes after the body are refused just as a short body is.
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
        // One item that is no string refuses the whole message: dropping it could part an option
        // from its value.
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

Reception read_handover(const QByteArray& received, Handover& handover)
{
    if (received.size() < 4)
        return Reception::Incomplete;
    const qint64 length = qFromBigEndian<quint32>(received.constData());
    // Judged from the prefix alone, so an oversized message is refused before its body arrives.
    if (length > MAX_HANDOVER)
        return Reception::Refused;
    if (received.size() < length + 4)
        return Reception::Incomplete;
    std::optional<Handover> decoded = decode_handover(received);
    if (!decoded)
        return Reception::Refused;
    handover = std::move(*decoded);
    return Reception::Complete;
}

StartRole elect_instance(InstanceLock& lock, const QString& socket_path, const Handover& handover, int limit_ms,
                         int answer_ms)
{
    const QDeadlineTimer deadline(limit_ms);
    for (;;) {
        // The order matters: unusable() reports on the attempt try_lock() has just made.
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
        // Checked after a full round, so even a limit of 0 makes one attempt at both the lock and
        // the handover.
        if (deadline.hasExpired())
            return StartRole::Unanswered;
        QThread::msleep(50);
    }
}

void InstanceServer::deliver(const Handover& handover, bool sender_waits)
{
    if (!sender_waits)
        return;
    // The opening may show dialogs with their own loops; it starts once the caller returned.
    QTimer::singleShot(0, this, [this, handover] { Q_EMIT received(handover.folder, handover.arguments); });
}

}  // namespace tavri
