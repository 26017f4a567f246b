#pragma once
// File operations shared by every writer of user data, and the file tree's operations on files
// and folders. Each tree operation reports plain success or failure; the caller shows the message.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavri {

// Whether a write in place first keeps the file's bytes before and after it in the recovery folder.
enum class InPlaceBackup { Keep, None };

// Writes `data` to `path` so that the file is never left half written, and an existing file stays
// the same file: its owner, group, mode and hard links are kept. Where a rename would change any
// of these (or the folder takes no temporary file), the file is written in place with room
// reserved first and the old content put back on failure; before that, the old and the new bytes
// are kept, flushed, beside the recovery copies, so that a crash part way loses neither (the next
// start settles them); a write in place without that backup is refused. Otherwise the file is
// written through a temporary file and a rename. False (with the system's reason, naming the
// path) on failure.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                           InPlaceBackup backup = InPlaceBackup::Keep);

// Writes `data` as a file only its owner may read and write (0600), through a temporary file in
// the same folder and a rename, and flushes the folder so that the rename survives a crash: the
// program's own records (recovery copies) are whole or absent, never half written. False (with
// the system's reason, naming the path) on failure; an old file at `path` then stays as it was.
bool write_private_file(const QString& path, const QByteArray& data, QString* error = nullptr);

namespace testing {
// When set, called during a write in place after the new bytes are written and before the file is
// cut to their length: tests end the process there.
extern void (*after_in_place_write)();
}  // namespace testing

// Files of Tavri's own (the registry, rule files, project files, the history) are far smaller.
constexpr qint64 MAX_OWN_FILE_SIZE = 32 * 1024 * 1024;

// The bytes of `path` when it is a regular file of at most `max_size` bytes. Anything else (a
// FIFO, a device, a folder, a larger file) is refused with a reason in `error`, without waiting on
// it or reading it.
std::optional<QByteArray> read_regular_file(const QString& path, qint64 max_size, QString* error = nullptr);
// The last `max_bytes` bytes of the regular file `path` (all of it when it is smaller, then `whole`
// is set), refused as read_regular_file refuses what is not a regular file.
std::optional<QByteArray> read_regular_file_end(const QString& path, qint64 max_bytes, bool* whole,
                                                QString* error = nullptr);
// Text in the system's encoding, read strictly: nothing when a byte is not valid in it.
std::optional<QString> decode_system_text(const QByteArray& data);

// What New made of a typed name.
struct NewEntryResult {
    bool ok = false;
    // The file to open in a tab: the new or already existing file; empty for a new folder.
    QString file;
};

// New in `folder` with the typed `text`: a text ending in "/" (or "\") makes that one folder
// (the last level only); any other text names a file, made empty unless a file of that path is
// there already, which is left as it is.
NewEntryResult create_new_entry(const QString& folder, const QString& text);

// Copies `source` to `target` with its content, times and permission bits. An existing file at
// `target` is replaced in one step, so it is never left half written; a folder there is a failure.
bool copy_file_with_metadata(const QString& source, const QString& target);
// Copies the folder `source` with everything in it to `target`, which must not exist yet.
// Symbolic links inside are copied as links.
bool copy_folder_tree(const QString& source, const QString& target);
// True when `folder` is `path` itself or lies inside it.
bool is_same_or_inside(const QString& folder, const QString& path);
// Pastes each of `paths` into `folder` under its own name, in order: files replace a file of
// that name, folders must not meet one of theirs; paths that are neither are passed over.
// Stops at the first failure, keeping what was copied before it. A folder to be pasted into
// itself or into one of its subfolders fails before anything is copied.
bool paste_into(const QStringList& paths, const QString& folder);

// Moves `path` (a file, or a folder with everything in it) to the desktop's trash. Only where no
// trash can take it is it removed for good.
bool trash_or_remove(const QString& path);

// Moves the file at `path` out of the way without destroying it: to the desktop's trash, or,
// where no trash can take it, to a free name beside it (`path` + ".old", ".old-2", ...).
// `kept_at` receives where it went (empty for the trash). False (with a reason) when it stays.
bool set_aside(const QString& path, QString* kept_at = nullptr, QString* error = nullptr);

// Renames the item at `path` to `new_name` within its folder. Fails for an empty name, a name
// holding a folder separator and a name that an entry of that folder has already.
bool rename_entry(const QString& path, const QString& new_name, QString* new_path = nullptr);

}  // namespace tavri
