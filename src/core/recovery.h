#pragma once
// Recovery copies of unsaved text: one entry per file under the configuration folder, written
// atomically and flushed, so text typed since the last save outlives a crash, a kill or a power
// cut. Only the user can read them (files 0600 in a 0700 folder).
//
// The writers take plain values only, so they can run off the GUI thread; `RecoveryQueue` runs
// them one at a time in submission order, so a removal queued after a write is never undone by it.
#include "textfingerprint.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tavri {

// The version written in every entry; entries of any other version are reported, not read.
constexpr int RECOVERY_FORMAT_VERSION = 1;
// Entries larger than this are refused unread.
constexpr qint64 MAX_RECOVERY_ENTRY_SIZE = qint64(1) << 30;

struct RecoveryEntry {
    QString file;        // the file the text belongs to, absolute, "/" separators
    QString encoding;    // the encoding the tab writes the file in
    QDateTime time;      // when the copy was taken (UTC)
    qint64 disk_size = -1;      // the file's size when it was last loaded or saved; -1 unknown
    qint64 disk_mtime_ms = -1;  // its modification time then, ms since the epoch; -1 unknown
    QString text;        // the tab's text, exactly as the editor would write it
};

// `config` + "/recovery".
QString recovery_folder(const QString& config);
// Where the entry for `file` lives inside `folder`: one fixed name per file.
QString recovery_entry_path(const QString& folder, const QString& file);

// The bytes of an entry: a short text header, then the text as UTF-8.
QByteArray encode_recovery_entry(const RecoveryEntry& entry);
// The entry in `data`, read strictly: nothing (with a reason) when it is damaged, truncated or
// of another version.
std::optional<RecoveryEntry> decode_recovery_entry(const QByteArray& data, QString* error = nullptr);

// Makes `folder` (mode 0700) and writes the entry for `entry.file` into it: a 0600 temporary
// file, flushed to disk, renamed over the old entry, then the folder flushed. The old entry stays
// whole on failure. False with a reason when it could not.
bool write_recovery_entry(const QString& folder, const RecoveryEntry& entry, QString* error = nullptr);
// Removes the entry for `file` in `folder`; true when none is left.
bool remove_recovery_entry(const QString& folder, const QString& file, QString* error = nullptr);
// Removes the entry file at `entry_path`; true when it is gone.
bool remove_recovery_file(const QString& entry_path, QString* error = nullptr);

// One entry found in the folder: read, or damaged with the reason.
struct RecoveryListing {
    QString entry_path;
    std::optional<RecoveryEntry> entry;
    QString error;  // why it could not be read; empty when `entry` is set
    QString note;   // what the start did with an interrupted save of its file; usually empty
};
// Every entry in `folder`, oldest first; left-over temporary files are not listed.
QList<RecoveryListing> list_recovery_entries(const QString& folder);

// A file written in place (it has other hard links, or a rename would change its owner or mode)
// has its bytes before and after the write kept here first, flushed to disk, and removed once the
// file is whole again: a crash in between leaves both to be had back.
struct SaveBackup {
    QString file;  // the file being written, absolute
    QDateTime time;
    QByteArray old_bytes;
    QByteArray new_bytes;
};
// Where the backup for `file` lives inside `folder`: one fixed name per file, beside its entry.
QString save_backup_path(const QString& folder, const QString& file);
QByteArray encode_save_backup(const SaveBackup& backup);
std::optional<SaveBackup> decode_save_backup(const QByteArray& data, QString* error = nullptr);
// Written like an entry: 0600, flushed, renamed into place, the folder flushed.
bool write_save_backup(const QString& folder, const SaveBackup& backup, QString* error = nullptr);

// What the start made of one interrupted save.
struct SettledSave {
    QString file;
    QString note;  // what happened to the file, for the recovery dialog
};
// Deals with every backup left by an interrupted save in `folder`. A file that holds the new bytes
// whole was saved after all: the backup goes. Otherwise a half-written file gets its old bytes
// back, and the new bytes, decoded in `encoding` (else UTF-8), become a recovery entry offered
// like any other. A backup that cannot be read or decoded is left where it is.
QList<SettledSave> settle_interrupted_saves(const QString& folder, const QString& encoding);

enum class DiskState { Unchanged, Changed, Gone, FolderGone };
// How the file on disk compares with the size and time the entry recorded.
DiskState disk_state(const RecoveryEntry& entry);

// A single worker thread for the recovery writes. Jobs run in the order queued.
class RecoveryQueue {
public:
    // `done` (if set) is called on the worker thread with an empty string or the failure. The
    // entry's text may join its lines with U+2029 (a text document's raw text). When the text
    // matches `saved` (the text as last saved), the entry is removed instead: nothing to recover.
    static void write(QString folder, RecoveryEntry entry, std::function<void(const QString&)> done = {},
                      TextFingerprint saved = {});
    static void remove(QString folder, QString file);
    // Blocks until every queued job has run.
    static void wait();
};

}  // namespace tavri
