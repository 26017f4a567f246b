#include "recovery.h"

#include <algorithm>

#include "fileops.h"
#include "textcodec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavri {

namespace {

const QByteArray MAGIC = QByteArrayLiteral("TAVRI-RECOVERY");
const QString SUFFIX = QStringLiteral(".rec");

QByteArray field(const QString& value)
{
    // Percent-encoded, so a path holding a line break or a space cannot break the header.
    return QUrl::toPercentEncoding(value);
}

std::optional<QString> unfield(const QByteArray& value)
{
    return decode_strict(QByteArray::fromPercentEncoding(value), QStringLiteral("utf-8"));
}

QString system_error(const QString& what, const QString& path)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool write_all(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool make_private_folder(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot make the folder \"%1\"").arg(folder);
        return false;
    }
    // Also narrows a folder made by hand or by an older program.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        if (error)
            *error = system_error(QStringLiteral("Cannot protect the folder"), folder);
        return false;
    }
    return true;
}

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString recovery_folder(const QString& config)
{
    return config + QStringLiteral("/recovery");
}

QString recovery_entry_path(const QString& folder, const QString& file)
{
    const QByteArray hash = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(hash.left(32)) + SUFFIX;
}

QByteArray encode_recovery_entry(const RecoveryEntry& entry)
{
    const QByteArray text = entry.text.toUtf8();
    QByteArray data;
    data.reserve(text.size() + 512);
    data += MAGIC + ' ' + QByteArray::number(RECOVERY_FORMAT_VERSION) + '\n';
    data += "path " + field(entry.file) + '\n';
    data += "encoding " + field(entry.encoding) + '\n';
    data += "time " + entry.time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    data += "disk-size " + QByteArray::number(entry.disk_size) + '\n';
    data += "disk-mtime " + QByteArray::number(entry.disk_mtime_ms) + '\n';
    data += "text-sha256 " + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
    data += "text-bytes " + QByteArray::number(text.size()) + '\n';
    data += '\n';
    data += text;
    return data;
}

std::optional<RecoveryEntry> decode_recovery_entry(const QByteArray& data, QString* error)
{
    auto fail = [error](const QString& reason) -> std::optional<RecoveryEntry> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The header is a handful of short lines; the first empty line ends it.
    const qsizetype header_end = data.indexOf("\n\n");
    if (header_end < 0 || header_end > 64 * 1024)
        return fail(QStringLiteral("the entry is truncated or damaged (no complete header)"));
    const QList<QByteArray> lines = data.left(header_end).split('\n');
    const QByteArray first = MAGIC + ' ';
    if (!lines[0].startsWith(first))
        return fail(QStringLiteral("not a recovery entry"));
    bool number_ok = false;
    const int version = lines[0].mid(first.size()).toInt(&number_ok);
    if (!number_ok)
        return fail(QStringLiteral("not a recovery entry"));
    if (version != RECOVERY_FORMAT_VERSION)
        return fail(QStringLiteral("an entry of another version (%1)").arg(version));

    static const QList<QByteArray> keys = {"path", "encoding", "time", "disk-size", "disk-mtime", "text-sha256", "text-bytes"};
    if (lines.size() != keys.size() + 1)
        return fail(QStringLiteral("the header is damaged"));
    QList<QByteArray> values;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QByteArray& line = lines[i + 1];
        if (!line.startsWith(keys[i] + ' '))
            return fail(QStringLiteral("the header is damaged (expected \"%1\")").arg(QString::fromLatin1(keys[i])));
        values.append(line.mid(keys[i].size() + 1));
    }

    RecoveryEntry entry;
    const std::optional<QString> file = unfield(values[0]);
    const std::optional<QString> encoding = unfield(values[1]);
    if (!file || file->isEmpty() || !encoding)
        return fail(QStringLiteral("the header is damaged (path or encoding)"));
    entry.file = *file;
    entry.encoding = *encoding;
    entry.time = QDateTime::fromString(QString::fromLatin1(values[2]), Qt::ISODateWithMs);
    if (!entry.time.isValid())
        return fail(QStringLiteral("the header is damaged (time)"));
    bool size_ok = false, mtime_ok = false, bytes_ok = false;
    entry.disk_size = values[3].toLongLong(&size_ok);
    entry.disk_mtime_ms = values[4].toLongLong(&mtime_ok);
    const qint64 bytes = values[6].toLongLong(&bytes_ok);
    if (!size_ok || !mtime_ok || !bytes_ok || bytes < 0)
        return fail(QStringLiteral("the header is damaged (numbers)"));

    const QByteArray text = data.mid(header_end + 2);
    if (text.size() < bytes)
        return fail(QStringLiteral("the entry is truncated (%1 of %2 bytes of text)").arg(text.size()).arg(bytes));
    if (text.size() > bytes)
        return fail(QStringLiteral("the entry is damaged (%1 bytes of text where %2 were written)").arg(text.size()).arg(bytes));
    if (QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() != values[5])
        return fail(QStringLiteral("the entry is damaged (its text does not match its checksum)"));
    const std::optional<QString> decoded = decode_strict(text, QStringLiteral("utf-8"));
    if (!decoded)
        return fail(QStringLiteral("the entry is damaged (its text is not UTF-8)"));
    entry.text = *decoded;
    return entry;
}

bool write_recovery_entry(const QString& folder, const RecoveryEntry& entry, QString* error)
{
    if (!make_private_folder(folder, error))
        return false;
    const QString target = recovery_entry_path(folder, entry.file);
    const QByteArray data = encode_recovery_entry(entry);

    // mkstemp makes the file 0600 and never opens one that exists.
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.entry-XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        if (error)
            *error = system_error(QStringLiteral("Cannot write a recovery entry in"), folder);
        return false;
    }
    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    const int saved_errno = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : saved_errno;
        if (error)
            *error = system_error(QStringLiteral("Cannot write the recovery entry"), target);
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = system_error(QStringLiteral("Cannot write the recovery entry"), target);
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself must reach the disk before the entry counts as written.
    sync_folder(folder);
    return true;
}

bool remove_recovery_file(const QString& entry_path, QString* error)
{
    if (::unlink(QFile::encodeName(entry_path).constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = system_error(QStringLiteral("Cannot remove the recovery entry"), entry_path);
    return false;
}

bool remove_recovery_entry(const QString& folder, const QString& file, QString* error)
{
    return remove_recovery_file(recovery_entry_path(folder, file), error);
}

QList<RecoveryListing> list_recovery_entries(const QString& folder)
{
    QList<RecoveryListing> listings;
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*") + SUFFIX},
                                                          QDir::Files | QDir::System, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : found) {
        RecoveryListing listing;
        listing.entry_path = info.absoluteFilePath();
        QString reason;
        if (const auto data = read_regular_file(listing.entry_path, MAX_RECOVERY_ENTRY_SIZE, &reason))
            listing.entry = decode_recovery_entry(*data, &reason);
        if (!listing.entry)
            listing.error = reason;
        listings.append(listing);
    }
    return listings;
}

DiskState disk_state(const RecoveryEntry& entry)
{
    const QFileInfo info(entry.file);
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? DiskState::Gone : DiskState::FolderGone;
    if (entry.disk_size < 0 || entry.disk_mtime_ms < 0)
        return DiskState::Changed;
    const bool same = info.size() == entry.disk_size
                      && info.lastModified().toMSecsSinceEpoch() == entry.disk_mtime_ms;
    return same ? DiskState::Unchanged : DiskState::Changed;
}

namespace {

QThreadPool& recovery_pool()
{
    // One thread: jobs run in the order they were queued.
    static QThreadPool* pool = [] {
        auto created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

}  // namespace

void RecoveryQueue::write(QString folder, RecoveryEntry entry, std::function<void(const QString&)> done,
                          TextFingerprint saved)
{
    recovery_pool().start([folder = std::move(folder), entry = std::move(entry), done = std::move(done),
                           saved = std::move(saved)]() mutable {
        // The editor hands over its raw text, lines joined by U+2029: made "\n" here, off its thread.
        std::replace(entry.text.begin(), entry.text.end(), QChar(QChar::ParagraphSeparator), QChar(u'\n'));
        if (saved.matches(entry.text)) {
            remove_recovery_entry(folder, entry.file);
            if (done)
                done(QString());
            return;
        }
        QString reason;
        write_recovery_entry(folder, entry, &reason);
        if (done)
            done(reason);
    });
}

void RecoveryQueue::remove(QString folder, QString file)
{
    recovery_pool().start([folder = std::move(folder), file = std::move(file)] { remove_recovery_entry(folder, file); });
}

void RecoveryQueue::wait()
{
    recovery_pool().waitForDone();
}

}  // namespace tavri
