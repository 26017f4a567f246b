#include "tabfile.h"

#include "defaults.h"
#include "fileops.h"
#include "paths.h"
#include "recovery.h"
#include "settings.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Recovery copies follow typing this long after the last change, so a burst of keys costs one write;
// steady typing is copied no later than RECOVERY_MAX_DELAY_MS after its first change not yet copied.
constexpr int RECOVERY_DELAY_MS = 1000;
constexpr qint64 RECOVERY_MAX_DELAY_MS = 2000;
constexpr int AUTOSAVE_DELAY_MS = 1000;

// Every TabFile alive, so a move on disk reaches each editor of the file. GUI thread only.
std::vector<TabFile*>& open_files()
{
    static std::vector<TabFile*> files;
    return files;
}

}  // namespace

// What the worker hands back. The worker owns a share of it, so a TabFile that goes first leaves
// it to the worker; `cancel` tells the worker to stop.
struct TabFile::LoadJob {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool taken = false;
    bool fingerprint_later = false;
    tavri::LoadedText loaded;
    std::atomic_bool cancel{false};
};

TabFile::TabFile(const QString& file, QObject* parent)
    : QObject(parent), path_(tavri::to_slashes(file)), settings_(tavri::open_group(QStringLiteral("Settings")))
{
    open_files().push_back(this);

    autosave_timer = new QTimer(this);

    recovery_timer_ = new QTimer(this);
    recovery_timer_->setSingleShot(true);
    connect(recovery_timer_, &QTimer::timeout, this, &TabFile::recovery_due);

    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TabFile::file_event);
    // Watched while the file is gone: a file made again at its path is watched again.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        if (!QFileInfo(path_).isFile())
            return;
        watcher_->removePath(folder);
        file_event();
    });
}

TabFile::~TabFile()
{
    cancel_load();
    std::erase(open_files(), this);
}

QString TabFile::folder() const
{
    return tavri::folder_of(path_);
}

QString TabFile::name() const
{
    return tavri::file_name_of(path_);
}

QString TabFile::encoding() const
{
    // An empty name is as unknown as any other name no converter serves.
    return tavri::read_text(*settings_, QStringLiteral("Encoding"));
}

void TabFile::rename_to(const QString& new_path)
{
    const QString old_path = path_;
    const QString moved = tavri::to_slashes(new_path);
    if (moved == old_path)
        return;
    // The copy under the old name would be offered for a file that is no longer there.
    forget_recovery();
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    path_ = moved;
    watch();
    // Copied again under the new name, when the editor's text is unsaved.
    recovery_timer_->start(0);
    Q_EMIT renamed(old_path, moved);
}

int TabFile::follow_rename(const QString& old_path, const QString& new_path)
{
    const QString from = tavri::to_slashes(old_path);
    const QString to = tavri::to_slashes(new_path);
    const QString inside = from.endsWith(u'/') ? from : from + u'/';
    int followed = 0;
    // A copy: renaming tells editors, which may open or close files meanwhile.
    const std::vector<TabFile*> files = open_files();
    for (TabFile* file : files) {
        if (std::find(open_files().begin(), open_files().end(), file) == open_files().end())
            continue;
        if (file->path_ == from) {
            file->rename_to(to);
        } else if (file->path_.startsWith(inside)) {
            file->rename_to(tavri::join_path(to, file->path_.mid(inside.size())));
        } else {
            continue;
        }
        ++followed;
    }
    return followed;
}

void TabFile::set_disk_state(qint64 size, qint64 mtime_ms)
{
    disk_size_ = size;
    disk_mtime_ms_ = mtime_ms;
}

void TabFile::note_disk_state()
{
    const QFileInfo info(path_);
    disk_size_ = info.exists() ? info.size() : -1;
    disk_mtime_ms_ = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

bool TabFile::disk_state_differs() const
{
    const QFileInfo info(path_);
    if (!info.isFile() || disk_size_ < 0)
        return false;
    return info.size() != disk_size_ || info.lastModified().toMSecsSinceEpoch() != disk_mtime_ms_;
}

void TabFile::start_load(bool fingerprint_later)
{
    cancel_load();
    auto job = std::make_shared<LoadJob>();
    job->fingerprint_later = fingerprint_later;
    job_ = job;
    QPointer<TabFile> self(this);
    // A thread of its own, not the pool: a read that never ends (a device-like file) must not
    // hold a pool thread that the program waits for when it ends.
    std::thread([self, job, file = path_, encoding = encoding()] {
        tavri::LoadedText loaded = tavri::load_text_file(file, encoding, &job->cancel, !job->fingerprint_later);
        if (job->cancel.load())
            return;
        const bool fingerprint_follows =
            job->fingerprint_later && loaded.outcome == tavri::LoadedText::Outcome::Loaded;
        // Shared, not copied: both sides only read it.
        QString text = fingerprint_follows ? loaded.text : QString();
        {
            const std::lock_guard lock(job->mutex);
            job->loaded = std::move(loaded);
            job->done = true;
        }
        job->answered.notify_all();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || job->cancel.load())
            return;
        QMetaObject::invokeMethod(application, [self, job] {
            if (self && self->job_ == job)
                self->take_job_answer(job);
        }, Qt::QueuedConnection);
        if (!fingerprint_follows)
            return;
        // The digest is taken while the window shows the first lines.
        tavri::TextFingerprint fingerprint = tavri::TextFingerprint::of(text);
        text = QString();
        if (job->cancel.load())
            return;
        QMetaObject::invokeMethod(application, [self, job, fingerprint = std::move(fingerprint)] {
            if (!self || self->job_ != job)
                return;
            self->job_.reset();
            self->saved_text_ = fingerprint;
            Q_EMIT self->fingerprint_ready(fingerprint);
        }, Qt::QueuedConnection);
    }).detach();
}

bool TabFile::wait_for_load(int ms)
{
    const std::shared_ptr<LoadJob> job = job_;
    if (!job)
        return false;
    {
        std::unique_lock lock(job->mutex);
        if (!job->answered.wait_for(lock, std::chrono::milliseconds(ms), [&] { return job->done; }))
            return false;
    }
    take_job_answer(job);
    return true;
}

void TabFile::take_job_answer(const std::shared_ptr<LoadJob>& job)
{
    tavri::LoadedText loaded;
    {
        const std::lock_guard lock(job->mutex);
        if (job->taken || !job->done)
            return;
        job->taken = true;
        loaded = std::move(job->loaded);
    }
    // The fingerprint of a decoded text is still on its way; the job ends with it.
    if (!job->fingerprint_later || loaded.outcome != tavri::LoadedText::Outcome::Loaded)
        job_.reset();
    if (loaded.outcome == tavri::LoadedText::Outcome::Loaded) {
        set_disk_state(loaded.disk_size, loaded.disk_mtime_ms);
        if (!job->fingerprint_later)
            saved_text_ = loaded.fingerprint;
    }
    Q_EMIT text_loaded(loaded);
}

void TabFile::cancel_load()
{
    if (job_)
        job_->cancel.store(true);
    job_.reset();
}

bool TabFile::write(const QString& text, QString* reason)
{
    QString on_disk = text;
#ifdef Q_OS_WIN
    on_disk.replace(u'\n', QStringLiteral("\r\n"));
#endif
    QString why;
    const std::optional<QByteArray> bytes = tavri::encode_text(on_disk, encoding(), &why);
    if (!bytes) {
        if (reason)
            *reason = why;
        return false;
    }
    if (!tavri::write_file_atomically(path_, *bytes, &why)) {
        // The file is as it was before this save, also where it had to be put back: a change of
        // our own, never one by another program.
        note_disk_state();
        if (reason)
            *reason = why;
        return false;
    }
    saved_text_ = tavri::TextFingerprint::of(text);
    autosave_held_ = false;
    note_disk_state();
    watch();
    forget_recovery();
    Q_EMIT saved();
    return true;
}

void TabFile::watch()
{
    if (!watcher_->files().contains(path_) && QFileInfo(path_).isFile())
        watcher_->addPath(path_);
}

void TabFile::file_event()
{
    watch();
    if (!QFileInfo::exists(path_)) {
        const QString folder = QFileInfo(path_).absolutePath();
        if (!watcher_->directories().contains(folder))
            watcher_->addPath(folder);
        Q_EMIT deleted_on_disk();
        return;
    }
    // Our own saves, and touches that change nothing we know of, end here.
    if (disk_state_differs())
        Q_EMIT changed_on_disk();
}

void TabFile::schedule_autosave()
{
    autosave_pending_ = true;
    autosave_timer->start(AUTOSAVE_DELAY_MS);
}

void TabFile::drop_pending_save()
{
    autosave_timer->stop();
    autosave_pending_ = false;
}

void TabFile::text_changed()
{
    if (!uncopied_since_.isValid())
        uncopied_since_.start();
    recovery_timer_->start(int(std::clamp(RECOVERY_MAX_DELAY_MS - uncopied_since_.elapsed(), qint64(0),
                                          qint64(RECOVERY_DELAY_MS))));
}

void TabFile::stop_recovery_timer()
{
    recovery_timer_->stop();
}

bool TabFile::recovery_timer_active() const
{
    return recovery_timer_->isActive();
}

void TabFile::send_recovery_copy(QString text, bool same_length)
{
    uncopied_since_.invalidate();
    tavri::RecoveryEntry entry;
    entry.file = path_;
    entry.encoding = encoding();
    entry.time = QDateTime::currentDateTimeUtc();
    entry.disk_size = disk_size_;
    entry.disk_mtime_ms = disk_mtime_ms_;
    entry.text = std::move(text);
    QPointer<TabFile> self(this);
    tavri::RecoveryQueue::write(tavri::recovery_folder(tavri::CONFIG_PATH()), std::move(entry),
                                [self](const QString& reason) {
                                    QCoreApplication* application = QCoreApplication::instance();
                                    if (!application)
                                        return;
                                    // Back on the GUI thread before the object is touched.
                                    QMetaObject::invokeMethod(application, [self, reason] {
                                        if (!self)
                                            return;
                                        if (!reason.isEmpty() && self->recovery_error_ != reason)
                                            qWarning("%s", qPrintable(reason));
                                        self->recovery_error_ = reason;
                                    }, Qt::QueuedConnection);
                                },
                                same_length ? saved_text_ : tavri::TextFingerprint());
}

void TabFile::forget_recovery()
{
    uncopied_since_.invalidate();
    recovery_timer_->stop();
    tavri::RecoveryQueue::remove(tavri::recovery_folder(tavri::CONFIG_PATH()), path_);
}
