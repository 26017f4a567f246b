/*
 * Keeps unsaved text and the two sides of an in-place save in private files, so that both outlive
 * a crash. Entries and backups share one layout: header lines, an empty line, then a body that is
 * checked against its length and SHA-256 before it is given out. File names come from a hash of
 * the edited file's path, so a new write replaces the last one and a removal needs only that path.
 * settle_interrupted_saves turns leftover backups into entries, which show up in a listing taken
 * after it. RecoveryQueue does writes and removals on one thread in the order asked.
 */
#include "recovery.h"
#include "paths.h"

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

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change it.
QString system_error(const QString& what, const QString& path)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// mkpath also succeeds for a folder that is already there, and the chmod runs on every call, so
// from then on only the owner can list or enter it. Parent folders keep the mode they have.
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

}  // namespace

QString recovery_folder(const QString& config)
{
    return join_path(config, QStringLiteral("recovery"));
}

QString recovery_entry_path(const QString& folder, const QString& file)
{
    // 32 of the 64 hex digits give a name of fixed length without slashes, whatever the path
    // holds. The path must be spelled the same way each time: "/a/b" and "/a//b" lead to different
    // entries.
    const QByteArray hash = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex();
    return join_path(folder, QString::fromLatin1(hash.left(32)) + SUFFIX);
}

// The order of these lines is part of the format: read_header expects them exactly as in the key
// list of decode_recovery_entry. Change both together, and raise the version, so that entries
// already on disk are refused by number and not misread.
QByteArray encode_recovery_entry(const RecoveryEntry& entry)
{
    const QByteArray text = entry.text.toUtf8();
    QByteArray data;
    // 512 is room for the header; a longer path only makes the array grow.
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

namespace {

// Reads the header of an entry or a backup: `magic` and the version, then one line per key in
// order, then an empty line. Gives the values and where the body starts, or the reason.
std::optional<QList<QByteArray>> read_header(const QByteArray& data, const QByteArray& magic,
                                             const QList<QByteArray>& keys, qsizetype* body, QString* reason)
{
    // Here `reason` is written without a test, so it must not be null, unlike the `error` of the
    // public functions.
    auto fail = [reason](const QString& why) -> std::optional<QList<QByteArray>> {
        *reason = why;
        return std::nullopt;
    };
    // The header is a handful of short lines; the first empty line ends it.
    const qsizetype header_end = data.indexOf("\n\n");
    // Values are percent-encoded, numbers, hashes or times and hold no line break, so empty lines
    // in the body cannot be taken for this end. The 64 KiB bound keeps a large file of another
    // kind from being split into lines.
    if (header_end < 0 || header_end > 64 * 1024)
        return fail(QStringLiteral("the entry is truncated or damaged (no complete header)"));
    const QList<QByteArray> lines = data.left(header_end).split('\n');
    // With the space included, a longer word that merely begins with the magic does not match.
    const QByteArray first = magic + ' ';
    if (!lines[0].startsWith(first))
        return fail(QStringLiteral("not a recovery entry"));
    bool number_ok = false;
    const int version = lines[0].mid(first.size()).toInt(&number_ok);
    if (!number_ok)
        return fail(QStringLiteral("not a recovery entry"));
    // Only the exact version is read, older and newer ones alike being refused.
    if (version != RECOVERY_FORMAT_VERSION)
        return fail(QStringLiteral("an entry of another version (%1)").arg(version));
    if (lines.size() != keys.size() + 1)
        return fail(QStringLiteral("the header is damaged"));
    QList<QByteArray> values;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QByteArray& line = lines[i + 1];
        if (!line.startsWith(keys[i] + ' '))
            return fail(QStringLiteral("the header is damaged (expected \"%1\")").arg(QString::fromLatin1(keys[i])));
        values.append(line.mid(keys[i].size() + 1));
    }
    *body = header_end + 2;
    return values;
}

// `bytes` bytes of `data` from `at` whose SHA-256 in hex is `sha`; the reason when they are not.
std::optional<QByteArray> checked_part(const QByteArray& data, qsizetype at, const QByteArray& bytes_field,
                                       const QByteArray& sha, QString* reason)
{
    bool ok = false;
    const qint64 bytes = bytes_field.toLongLong(&ok);
    if (!ok || bytes < 0) {
        *reason = QStringLiteral("the header is damaged (numbers)");
        return std::nullopt;
    }
    // Compares with what is left after `at` and does not add `at` and `bytes`, a sum that a huge
    // number in the header could overflow.
    if (data.size() - at < bytes) {
        *reason = QStringLiteral("the entry is truncated (%1 of %2 bytes of text)").arg(data.size() - at).arg(bytes);
        return std::nullopt;
    }
    const QByteArray part = data.mid(at, bytes);
    // toHex writes lower case, so a checksum in upper case would not match.
    if (QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex() != sha) {
        *reason = QStringLiteral("the entry is damaged (its text does not match its checksum)");
        return std::nullopt;
    }
    return part;
}

QByteArray sha256_hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

}  // namespace

// Gives an entry only when every check passes; on a failure `error`, if given, gets the first
// reason found. Lengths are compared before the checksum, so a truncated file is reported as
// truncated and not just as damaged.
std::optional<RecoveryEntry> decode_recovery_entry(const QByteArray& data, QString* error)
{
    QString reason;
    auto fail = [error](const QString& why) -> std::optional<RecoveryEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The indexes into `values` below follow this order: 5 is the checksum and 6 the length.
    static const QList<QByteArray> keys = {"path", "encoding", "time", "disk-size", "disk-mtime", "text-sha256", "text-bytes"};
    qsizetype body = 0;
    const auto header = read_header(data, MAGIC, keys, &body, &reason);
    if (!header)
        return fail(reason);
    const QList<QByteArray>& values = *header;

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
    // A negative size or time is accepted, since settle_interrupted_saves writes -1 for a disk
    // state it does not know. Only the byte count must not be negative.
    entry.disk_size = values[3].toLongLong(&size_ok);
    entry.disk_mtime_ms = values[4].toLongLong(&mtime_ok);
    const qint64 bytes = values[6].toLongLong(&bytes_ok);
    if (!size_ok || !mtime_ok || !bytes_ok || bytes < 0)
        return fail(QStringLiteral("the header is damaged (numbers)"));

    // The text is the last thing in the file, so its length has to match exactly, not just
    // suffice.
    const QByteArray text = data.mid(body);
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

namespace {

// The entry's folder made private first; the file itself is written whole or not at all.
bool write_entry_file(const QString& folder, const QString& target, const QByteArray& data, QString* error)
{
    // The "&&" matters: when the folder cannot be made private, no text is written into it.
    return make_private_folder(folder, error) && tavri::write_private_file(target, data, error);
}

}  // namespace

bool write_recovery_entry(const QString& folder, const RecoveryEntry& entry, QString* error)
{
    return write_entry_file(folder, recovery_entry_path(folder, entry.file), encode_recovery_entry(entry), error);
}

bool remove_recovery_file(const QString& entry_path, QString* error)
{
    // An entry that is already gone is the result wanted, so a second removal succeeds too.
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

namespace {

const QByteArray SAVE_MAGIC = QByteArrayLiteral("TAVRI-SAVE");
const QString SAVE_SUFFIX = QStringLiteral(".save");

// True when `bytes` is what an in-place write from `old_bytes` to `new_bytes` leaves when it stops
// part way: a beginning of the new bytes, then the rest of the old ones.
bool half_written(const QByteArray& bytes, const QByteArray& old_bytes, const QByteArray& new_bytes)
{
    // With old "abcd" and new "xyzw", "xycd" passes: the new bytes match up to 2 and the old ones
    // from there. "xyqd" fails at 2. An empty file passes as well, being a beginning of length 0.
    // Taking the longest match with the new bytes loses nothing, because after any earlier split
    // the rest equals the old bytes anyway.
    qsizetype at = 0;
    const qsizetype common = std::min(bytes.size(), new_bytes.size());
    while (at < common && bytes[at] == new_bytes[at])
        ++at;
    for (; at < bytes.size(); ++at)
        if (at >= old_bytes.size() || bytes[at] != old_bytes[at])
            return false;
    return true;
}

}  // namespace

QString save_backup_path(const QString& folder, const QString& file)
{
    // The same hash as the file's recovery entry with another ending, so the two lie side by side
    // and the search for one ending does not find the other.
    QString path = recovery_entry_path(folder, file);
    path.chop(SUFFIX.size());
    return path + SAVE_SUFFIX;
}

// The old bytes and the new ones follow each other with no mark between them; the lengths in the
// header alone tell where one ends.
QByteArray encode_save_backup(const SaveBackup& backup)
{
    QByteArray data;
    data.reserve(backup.old_bytes.size() + backup.new_bytes.size() + 512);
    data += SAVE_MAGIC + ' ' + QByteArray::number(RECOVERY_FORMAT_VERSION) + '\n';
    data += "path " + field(backup.file) + '\n';
    data += "time " + backup.time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    data += "old-bytes " + QByteArray::number(backup.old_bytes.size()) + '\n';
    data += "old-sha256 " + sha256_hex(backup.old_bytes) + '\n';
    data += "new-bytes " + QByteArray::number(backup.new_bytes.size()) + '\n';
    data += "new-sha256 " + sha256_hex(backup.new_bytes) + '\n';
    data += '\n';
    data += backup.old_bytes;
    data += backup.new_bytes;
    return data;
}

std::optional<SaveBackup> decode_save_backup(const QByteArray& data, QString* error)
{
    QString reason;
    static const QList<QByteArray> keys = {"path", "time", "old-bytes", "old-sha256", "new-bytes", "new-sha256"};
    qsizetype body = 0;
    SaveBackup backup;
    const auto values = read_header(data, SAVE_MAGIC, keys, &body, &reason);
    std::optional<QByteArray> old_bytes, new_bytes;
    if (values) {
        const std::optional<QString> file = unfield((*values)[0]);
        backup.file = file.value_or(QString());
        backup.time = QDateTime::fromString(QString::fromLatin1((*values)[1]), Qt::ISODateWithMs);
        // new_bytes gets a value only when the header, the path, the time and both parts are good,
        // so it alone decides the outcome below. Otherwise `reason` holds the first failure.
        if (backup.file.isEmpty() || !backup.time.isValid())
            reason = QStringLiteral("the header is damaged (path or time)");
        else if ((old_bytes = checked_part(data, body, (*values)[2], (*values)[3], &reason)))
            new_bytes = checked_part(data, body + old_bytes->size(), (*values)[4], (*values)[5], &reason);
        // checked_part allows bytes after its part, so the total is compared here: a body starting
        // at 200 with parts of 10 and 12 bytes needs a file of exactly 222.
        if (new_bytes && body + old_bytes->size() + new_bytes->size() != data.size()) {
            reason = QStringLiteral("the entry is damaged (more bytes than were written)");
            new_bytes.reset();
        }
    }
    if (!new_bytes) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    backup.old_bytes = *old_bytes;
    backup.new_bytes = *new_bytes;
    return backup;
}

bool write_save_backup(const QString& folder, const SaveBackup& backup, QString* error)
{
    return write_entry_file(folder, save_backup_path(folder, backup.file), encode_save_backup(backup), error);
}

// A backup whose new bytes are all on disk is dropped without a note. Otherwise its new text
// becomes a recovery entry, and a half-written file first gets its old bytes back. The backup goes
// only after that entry is written, so a failure on the way leaves it for the next call. If the
// file was put back but the entry failed, that call finds the old bytes in place and goes on to
// the entry.
QList<SettledSave> settle_interrupted_saves(const QString& folder, const QString& encoding)
{
    QList<SettledSave> settled;
    // Time sorts the newest first, so Reversed gives the oldest first. System adds names such as
    // broken links, which are then reported and not passed over.
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*") + SAVE_SUFFIX},
                                                          QDir::Files | QDir::System, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : found) {
        const QString backup_path = info.absoluteFilePath();
        QString reason;
        std::optional<SaveBackup> backup;
        // A backup holds the file twice, before and after the save, hence twice the limit of an
        // entry.
        if (const auto data = read_regular_file(backup_path, 2 * MAX_RECOVERY_ENTRY_SIZE, &reason))
            backup = decode_save_backup(*data, &reason);
        if (!backup) {
            settled.append({backup_path, QStringLiteral("An interrupted save left a backup that cannot be read (%1); "
                                                         "it is kept as %2").arg(reason, backup_path)});
            continue;
        }
        const std::optional<QByteArray> bytes = read_regular_file(backup->file, 2 * MAX_RECOVERY_ENTRY_SIZE);
        // Written whole after all: nothing is lost.
        if (bytes && *bytes == backup->new_bytes) {
            remove_recovery_file(backup_path);
            continue;
        }
        // The backup holds bytes as they were meant for the disk, while an entry holds text, so
        // they are decoded here, with UTF-8 as the second try.
        std::optional<QString> text = decode_strict(backup->new_bytes, encoding);
        if (!text)
            text = decode_strict(backup->new_bytes, QStringLiteral("utf-8"));
        if (!text) {
            settled.append({backup->file, QStringLiteral("An interrupted save of \"%1\" left text that cannot be "
                                                         "decoded; it is kept as %2").arg(backup->file, backup_path)});
            continue;
        }
        SettledSave result{backup->file, QString()};
        bool file_known = true;
        // half_written is also true for untouched old bytes, so these are ruled out first and get
        // their own note below. A file is rewritten only when its content can be explained by this
        // save; anything else is left as it is.
        if (bytes && *bytes != backup->old_bytes && half_written(*bytes, backup->old_bytes, backup->new_bytes)) {
            // The backup still holds both sides, so putting the old bytes back needs no backup of its own.
            QString write_error;
            if (!write_file_atomically(backup->file, backup->old_bytes, &write_error, InPlaceBackup::None)) {
                settled.append({backup->file, QStringLiteral("A save of \"%1\" was interrupted and the file cannot be "
                                                             "put back (%2); the backup is kept as %3")
                                                  .arg(backup->file, write_error, backup_path)});
                continue;
            }
            result.note = QStringLiteral("A save was interrupted: the file was put back as it was before it");
        } else if (bytes && *bytes == backup->old_bytes) {
            result.note = QStringLiteral("A save was interrupted before it wrote anything");
        } else {
            // Also reached when the file is missing or cannot be read.
            result.note = QStringLiteral("A save was interrupted and the file has changed since");
            file_known = false;
        }
        RecoveryEntry entry;
        entry.file = backup->file;
        entry.encoding = encoding;
        entry.time = backup->time;
        // Looked up after the old bytes are back, so the entry records the restored file's size
        // and time and disk_state can find it unchanged.
        const QFileInfo file_info(backup->file);
        entry.disk_size = file_known ? file_info.size() : -1;
        entry.disk_mtime_ms = file_known ? file_info.lastModified().toMSecsSinceEpoch() : -1;
        entry.text = *text;
        QString write_error;
        if (!write_recovery_entry(folder, entry, &write_error)) {
            settled.append({backup->file, write_error});
            continue;
        }
        remove_recovery_file(backup_path);
        settled.append(result);
    }
    return settled;
}

// An entry that cannot be read or decoded stays in the list with its path and the reason, so it
// can still be shown or removed. The order is oldest first.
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

// Compares size and modification time with those recorded in the entry; the file's content is not
// read.
DiskState disk_state(const RecoveryEntry& entry)
{
    const QFileInfo info(entry.file);
    // A missing file whose folder still exists is Gone; FolderGone means the folder is missing
    // too.
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? DiskState::Gone : DiskState::FolderGone;
    // -1 marks an unknown disk state, which is treated as changed even though nothing can be
    // compared.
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
        // Never deleted, so no destructor waits for the jobs when the program ends;
        // RecoveryQueue::wait does that.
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
    // The job owns its folder, entry and callback, so the caller's may go at once; `mutable` lets
    // it edit its text in place. `done` runs on the pool's thread, so a callback that touches
    // widgets must pass the result on to theirs.
    recovery_pool().start([folder = std::move(folder), entry = std::move(entry), done = std::move(done),
                           saved = std::move(saved)]() mutable {
        // The editor hands over its raw text, lines joined by U+2029: made "\n" here, off its thread.
        std::replace(entry.text.begin(), entry.text.end(), QChar(QChar::ParagraphSeparator), QChar(u'\n'));
        // The text equals the saved one, so there is nothing to recover and an older entry would
        // only offer stale text. The test comes after the line ends are replaced, so it is the
        // "\n" form that is compared.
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
    // Queued behind the writes asked for earlier, so none of them can bring the entry back after
    // its removal.
    recovery_pool().start([folder = std::move(folder), file = std::move(file)] { remove_recovery_entry(folder, file); });
}

void RecoveryQueue::wait()
{
    // Blocks until the queued jobs and their callbacks are through. Called from within `done`, it
    // would wait for its own job without end.
    recovery_pool().waitForDone();
}

}  // namespace tavri
