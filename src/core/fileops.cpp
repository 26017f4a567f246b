#include "fileops.h"
#include "defaults.h"
#include "paths.h"
#include "recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavri {

namespace testing {
void (*after_in_place_write)() = nullptr;
}  // namespace testing

#ifdef Q_OS_UNIX
namespace {

QString system_reason(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

bool write_all(int fd, const QByteArray& data, off_t offset = 0)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), offset + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

mode_t creation_mask()
{
    // Read once: umask can only be read by setting it.
    static const mode_t mask = [] {
        const mode_t value = ::umask(022);
        ::umask(value);
        return value;
    }();
    return mask;
}

// Writes through a fresh temporary file beside `target` and renames it over `target`. Sets
// `*no_temporary` when the folder does not take the temporary file.
bool replace_through_temporary(const QByteArray& target, const QByteArray& data, mode_t mode, bool* no_temporary,
                               int* error_number)
{
    const int slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error_number = errno;
        *no_temporary = true;
        return false;
    }
    bool ok = write_all(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok)
        *error_number = errno;
    if (::close(fd) != 0 && ok) {
        *error_number = errno;
        ok = false;
    }
    if (ok && ::rename(name.constData(), target.constData()) != 0) {
        *error_number = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

// Writes over the existing file itself. Room for the new content is reserved before anything is
// overwritten, and the old content is written back should a write fail after all. With `file` set,
// both contents are kept in the recovery folder first and dropped once the file is whole again.
bool write_in_place(const QByteArray& target, const QByteArray& data, const QString& file, int* error_number,
                    QString* backup_error)
{
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error_number = errno;
        return false;
    }
    QByteArray old;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        old.resize(qsizetype(info.st_size));
        const ssize_t got = ::pread(fd, old.data(), size_t(old.size()), 0);
        ok = got == ssize_t(old.size());
    }
#ifdef Q_OS_LINUX
    if (ok && data.size() > old.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(data.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        ok = false;
#endif
    if (!ok) {
        *error_number = errno;
        ::ftruncate(fd, off_t(old.size()));
        ::close(fd);
        return false;
    }
    const QString folder = recovery_folder(CONFIG_PATH());
    if (!file.isEmpty() && old != data
        && !write_save_backup(folder, SaveBackup{file, QDateTime::currentDateTimeUtc(), old, data}, backup_error)) {
        ::close(fd);
        return false;
    }
    // The backup goes only once the file is whole, old or new: until then it is all there is.
    auto drop_backup = [&] {
        if (!file.isEmpty())
            remove_recovery_file(save_backup_path(folder, file));
    };
    bool written = write_all(fd, data);
    if (written && testing::after_in_place_write)
        testing::after_in_place_write();
    if (written && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0) {
        if (::close(fd) != 0) {
            *error_number = errno;
            return false;
        }
        drop_backup();
        return true;
    }
    *error_number = errno;
    if (write_all(fd, old) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0)
        drop_backup();
    ::close(fd);
    return false;
}

}  // namespace

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error, InPlaceBackup backup)
{
    // A link is followed: the file it names is the one written.
    const QFileInfo link(path);
    const QString resolved = link.isSymLink() && !link.canonicalFilePath().isEmpty() ? link.canonicalFilePath() : path;
    const QByteArray target = QFile::encodeName(resolved);
    int error_number = 0;
    bool ok = false;
    struct stat info {};
    const bool exists = ::stat(target.constData(), &info) == 0;
    // A FIFO, a device or a folder now at the path would be replaced by a regular file: never.
    if (exists && !S_ISREG(info.st_mode)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: it is not a regular file (%2), so it is not written over")
                         .arg(path, S_ISDIR(info.st_mode) ? QStringLiteral("a folder") : QStringLiteral("a FIFO, socket or device"));
        return false;
    }
    if (exists) {
        // A rename would make a new file of our own, alone, in our group: keep that for files that
        // are already all of these.
        const bool rename_keeps_it = info.st_nlink == 1 && info.st_uid == ::geteuid() && info.st_gid == ::getegid();
        bool no_temporary = false;
        ok = rename_keeps_it
                 && replace_through_temporary(target, data, info.st_mode & 07777, &no_temporary, &error_number);
        if (!ok && (!rename_keeps_it || no_temporary)) {
            const QString file = backup == InPlaceBackup::Keep ? QFileInfo(resolved).absoluteFilePath() : QString();
            QString backup_error;
            ok = write_in_place(target, data, file, &error_number, &backup_error);
            if (!backup_error.isEmpty()) {
                if (error)
                    *error = QStringLiteral("Cannot write %1: no backup could be kept first (%2)").arg(path, backup_error);
                return false;
            }
        }
    } else {
        bool no_temporary = false;
        ok = replace_through_temporary(target, data, 0666 & ~creation_mask(), &no_temporary, &error_number);
    }
    if (!ok && error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, system_reason(error_number));
    return ok;
}

bool write_private_file(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    bool no_temporary = false;
    int error_number = 0;
    if (!replace_through_temporary(target, data, 0600, &no_temporary, &error_number)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, system_reason(error_number));
        return false;
    }
    // The rename itself must reach the disk before the file counts as written.
    const int folder = ::open(QFile::encodeName(folder_of(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
#else
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error, InPlaceBackup)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
}
bool write_private_file(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
}
#endif


namespace {

// Opens `path` for reading when it is a regular file of at most `max_size` bytes (no bound when
// `max_size` is negative); anything else is refused with a reason, without waiting on it.
bool open_regular_file(const QString& path, qint64 max_size, QFile& file, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
#ifdef Q_OS_UNIX
    // Opened without waiting, so a FIFO never blocks; what it is is then asked of the open file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(system_reason(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
    }
    if (max_size >= 0 && info.st_size > max_size) {
        ::close(fd);
        return fail(QStringLiteral("it is larger than %1 bytes").arg(max_size));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(file.errorString());
#else
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("it is a folder"));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("it is not a regular file"));
    if (max_size >= 0 && info.size() > max_size)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(max_size));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
#endif
    return true;
}

// Up to `max_size` bytes from where `file` stands; more is refused when `cut` is false, else left.
std::optional<QByteArray> read_pieces(QFile& file, qint64 max_size, bool cut, QString* error)
{
    // Read in pieces: asking for the bound at once allocates all of it, a gigabyte for every small
    // file. A file that grows while it is read is cut at the bound rather than read without end.
    QByteArray data;
    data.reserve(qsizetype(qBound<qint64>(0, file.size() - file.pos(), max_size)));
    char piece[64 * 1024];
    for (;;) {
        // Without `cut`, one byte past the bound is asked for, to tell a larger file.
        const qint64 room = max_size - data.size();
        const qint64 want = qMin<qint64>(sizeof piece, room) + (!cut && room < qint64(sizeof piece) ? 1 : 0);
        const qint64 got = file.read(piece, want);
        if (got < 0) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (data.size() + got > max_size) {
            if (error)
                *error = QStringLiteral("it is larger than %1 bytes").arg(max_size);
            return std::nullopt;
        }
        data.append(piece, qsizetype(got));
        if (cut && data.size() == max_size)
            break;
    }
    return data;
}

}  // namespace

std::optional<QByteArray> read_regular_file(const QString& path, qint64 max_size, QString* error)
{
    QFile file;
    if (!open_regular_file(path, max_size, file, error))
        return std::nullopt;
    return read_pieces(file, max_size, false, error);
}

std::optional<QByteArray> read_regular_file_end(const QString& path, qint64 max_bytes, bool* whole, QString* error)
{
    QFile file;
    if (!open_regular_file(path, -1, file, error))
        return std::nullopt;
    const qint64 size = file.size();
    const qint64 start = qMax<qint64>(0, size - max_bytes);
    if (start > 0 && !file.seek(start)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    if (whole)
        *whole = start == 0;
    return read_pieces(file, max_bytes, true, error);
}

std::optional<QString> decode_system_text(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::System);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

std::filesystem::path fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// An entry is there, also when it is a symbolic link whose target is missing.
bool entry_exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool stream_copy(QFile& in, QFile& out)
{
    constexpr qint64 chunk_size = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(chunk_size);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return in.error() == QFileDevice::NoError && out.flush();
}

bool copy_link(const QString& source, const QString& target)
{
    std::error_code error;
    const std::filesystem::path link_target = std::filesystem::read_symlink(fs_path(source), error);
    if (error)
        return false;
    std::filesystem::create_symlink(link_target, fs_path(target), error);
    return !error;
}

// Whether a trash can take items from the volume of `path`. The desktop trash of the user's
// data folder serves the home volume; for another volume Qt looks for that volume's own trash,
// and when it finds none there is no trash for the item.
bool trash_serves_volume_of(const QString& path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    Q_UNUSED(path);
    return true;
#elif defined(Q_OS_UNIX) && !defined(Q_OS_ANDROID) && !defined(Q_OS_WASM)
    return QStorageInfo(QFileInfo(path).absolutePath()) == QStorageInfo(QDir::home());
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Qt keeps the user's trash in the data folder without creating that folder, and when it cannot
// set the trash up there it moves the item into the current folder instead. So the trash folder
// is made first, and without it there is no trash to use.
bool home_trash_ready()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID) && !defined(Q_OS_WASM)
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data_home.isEmpty() || !QDir::isAbsolutePath(data_home) || !QDir().mkpath(data_home))
        return false;
    const QString trash = join_path(data_home, QStringLiteral("Trash"));
    if (!QFileInfo::exists(trash))
        QDir().mkdir(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(trash).isDir();
#else
    return true;
#endif
}

bool remove_for_good(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

NewEntryResult create_new_entry(const QString& folder, const QString& text)
{
    const QString name = to_slashes(text);
    const QString path = join_path(folder, name);
    if (name.endsWith(QLatin1Char('/')))
        return {QDir().mkdir(path), QString()};
    const QFileInfo info(path);
    if (info.isFile())
        return {true, path};
    if (entry_exists(path))
        return {false, QString()};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {false, QString()};
    file.close();
    return {true, path};
}

bool copy_file_with_metadata(const QString& source, const QString& target)
{
    const QFileInfo target_info(target);
    if (target_info.isDir() && !target_info.isSymLink())
        return false;
    // The times as they were before this copy read the file.
    const QFileInfo source_info(source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // A temporary file beside the target, renamed over it once it is complete.
    QTemporaryFile out(join_path(target_info.absolutePath(), QStringLiteral(".tavri-copy-XXXXXX")));
    if (!out.open() || !stream_copy(in, out))
        return false;
    out.setFileTime(source_info.lastRead(), QFileDevice::FileAccessTime);
    out.setFileTime(source_info.lastModified(), QFileDevice::FileModificationTime);
    out.close();
    if (!out.setPermissions(source_info.permissions()))
        return false;
    std::error_code error;
    std::filesystem::rename(fs_path(out.fileName()), fs_path(target), error);
    if (error)
        return false;
    out.setAutoRemove(false);
    return true;
}

bool copy_folder_tree(const QString& source, const QString& target)
{
    if (entry_exists(target) || !QDir().mkdir(target))
        return false;
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString to = join_path(target, entry.fileName());
        bool copied = true;
        if (entry.isSymLink())
            copied = copy_link(entry.filePath(), to);
        else if (entry.isDir())
            copied = copy_folder_tree(entry.filePath(), to);
        else if (entry.isFile())
            copied = copy_file_with_metadata(entry.filePath(), to);
        // Sockets, pipes and devices are no content to copy.
        if (!copied)
            return false;
    }
    // Last, so that a read-only folder could still be filled.
    QFile::setPermissions(target, QFileInfo(source).permissions());
    return true;
}

bool is_same_or_inside(const QString& folder, const QString& path)
{
    const QString inner = QFileInfo(folder).canonicalFilePath();
    const QString outer = QFileInfo(path).canonicalFilePath();
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    if (inner == outer)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

bool paste_into(const QStringList& paths, const QString& folder)
{
    QStringList clean;
    for (const QString& path : paths)
        clean.append(QDir::cleanPath(path));
    for (const QString& path : clean)
        if (QFileInfo(path).isDir() && is_same_or_inside(folder, path))
            return false;
    for (const QString& path : clean) {
        const QFileInfo info(path);
        const QString target = join_path(folder, file_name_of(path));
        if (info.isFile()) {
            // Copying a file onto itself would leave nothing to copy from.
            const QFileInfo target_info(target);
            if (target_info.exists() && target_info.canonicalFilePath() == info.canonicalFilePath())
                return false;
            if (!copy_file_with_metadata(path, target))
                return false;
        } else if (info.isDir()) {
            if (!copy_folder_tree(path, target))
                return false;
        }
    }
    return true;
}

bool trash_or_remove(const QString& path)
{
    if (!entry_exists(path))
        return false;
    if (!home_trash_ready())
        return false;
    if (QFile::moveToTrash(path))
        return true;
    if (trash_serves_volume_of(path) || !entry_exists(path))
        return false;
    return remove_for_good(path);
}

bool set_aside(const QString& path, QString* kept_at, QString* error)
{
    if (kept_at)
        kept_at->clear();
    if (!entry_exists(path))
        return true;
    if (home_trash_ready() && trash_serves_volume_of(path) && QFile::moveToTrash(path))
        return true;
    QString target = path + QStringLiteral(".old");
    for (int n = 2; entry_exists(target); ++n)
        target = path + QStringLiteral(".old-%1").arg(n);
    if (QDir().rename(path, target)) {
        if (kept_at)
            *kept_at = target;
        return true;
    }
    if (error)
        *error = QStringLiteral("Cannot move %1 to the trash or keep it as %2").arg(path, target);
    return false;
}

bool rename_entry(const QString& path, const QString& new_name, QString* new_path)
{
    if (new_name.isEmpty() || new_name.contains(QLatin1Char('/')) || new_name.contains(QLatin1Char('\\'))
        || new_name == QLatin1String(".") || new_name == QLatin1String(".."))
        return false;
    if (!entry_exists(path))
        return false;
    const QString target = join_path(folder_of(path), new_name);
    // On a file system that ignores case, "a.py" → "A.py" finds the item itself, not another one.
    const bool same_item = !QFileInfo(target).isSymLink()
                           && QFileInfo(target).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
    if (entry_exists(target) && !same_item)
        return false;
    if (!QDir().rename(path, target))
        return false;
    if (new_path)
        *new_path = target;
    return true;
}

}  // namespace tavri
