#pragma once
// The file behind an editor, without the editor: where it is, its encoding, what its text was
// when last loaded or saved, what the disk said then, reading it on a worker, writing it, watching
// it, and the timers of autosave and recovery copies. It asks the user nothing: it tells by
// signals, and the editor that shows it decides.
#include "textfingerprint.h"
#include "textload.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class QFileSystemWatcher;
class QSettings;
class QTimer;

class TabFile : public QObject {
    Q_OBJECT

public:
    // `file` in any separator form; reading starts with start_load().
    explicit TabFile(const QString& file, QObject* parent = nullptr);
    ~TabFile() override;

    // The file's full path ("/" separators), its folder and its name.
    const QString& path() const { return path_; }
    QString folder() const;
    QString name() const;
    // The file has been moved to `new_path` (by whoever moved it): the watch, the recovery copy
    // and every editor that shows this file follow (`renamed`).
    void rename_to(const QString& new_path);
    // Every open file at `old_path`, or inside it when it is a folder, follows its move to
    // `new_path`. Returns how many followed.
    static int follow_rename(const QString& old_path, const QString& new_path);

    // The encoding of the "Encoding" setting at this moment, as stored.
    QString encoding() const;

    // What the text was when last loaded or saved: its length and digest, not a second copy.
    const tavri::TextFingerprint& saved_text() const { return saved_text_; }
    void set_saved_text(const tavri::TextFingerprint& fingerprint) { saved_text_ = fingerprint; }

    // The file's size and modification time (ms since the epoch) when last loaded or saved; -1
    // when unknown.
    qint64 disk_size() const { return disk_size_; }
    qint64 disk_mtime_ms() const { return disk_mtime_ms_; }
    void set_disk_state(qint64 size, qint64 mtime_ms);
    // Takes the size and time the file has now.
    void note_disk_state();
    // True when a file is at the path and its size or time is not what was last loaded or saved.
    bool disk_state_differs() const;

    // Reads and decodes the file on a worker thread, every file alike (a slow or endless one, such
    // as a FIFO-like file under /proc, never holds the caller). The answer comes as `text_loaded`
    // (on the thread of this object); with `fingerprint_later` the text comes without its
    // fingerprint, which follows as `fingerprint_ready`, so a large text is shown sooner.
    void start_load(bool fingerprint_later = false);
    // Waits at most `ms` for the worker's answer and, when it came, emits `text_loaded` at once.
    // True when the answer was taken.
    bool wait_for_load(int ms);
    // The worker gives up; nothing of it arrives any more.
    void cancel_load();
    bool is_reading() const { return job_ != nullptr; }

    // Encodes `text` in the encoding of the moment and writes it over the file without ever
    // leaving it half written. Then the text counts as saved, the disk state and the watch follow,
    // the recovery copy goes and `saved` is emitted. False, with the reason, when it could not:
    // the disk state is taken again (the file is as before, or was put back).
    bool write(const QString& text, QString* reason = nullptr);

    // Watches the path whenever a file is at it (a rename by another program makes a new file).
    void watch();

    // Autosave: the text counts as saved at once and is written when `autosave_timer` fires
    // (a second later); the editor connects the timer to its save.
    QTimer* autosave_timer = nullptr;
    void schedule_autosave();
    bool autosave_pending() const { return autosave_pending_; }
    void clear_autosave_pending() { autosave_pending_ = false; }
    // Forgets a save waiting on the timer: the user chose to lose the text.
    void drop_pending_save();
    // A recovered text is written only by a save the user asks for.
    void hold_autosave(bool on) { autosave_held_ = on; }
    bool autosave_held() const { return autosave_held_; }

    // Recovery copies: `recovery_due` comes a second after the last change while changes go on,
    // and two seconds after the first change not yet copied; the editor then hands the text over.
    void text_changed();
    void stop_recovery_timer();
    bool recovery_timer_active() const;
    // Writes `text` as the recovery copy (on the recovery worker). With `same_length` the worker
    // compares it with the saved text and removes the copy instead when it is the same.
    void send_recovery_copy(QString text, bool same_length);
    // Drops the recovery copy: the text was saved, or the user chose to lose it.
    void forget_recovery();
    // Why the last recovery copy could not be written; empty when it was.
    const QString& recovery_error() const { return recovery_error_; }

Q_SIGNALS:
    void text_loaded(const tavri::LoadedText& loaded);
    void fingerprint_ready(const tavri::TextFingerprint& fingerprint);
    // The text has been written to the file.
    void saved();
    void renamed(const QString& old_path, const QString& new_path);
    // Another program changed the file (its size or time differ from what was loaded or saved).
    void changed_on_disk();
    // The file is gone from its path; it is watched again once a file is made there.
    void deleted_on_disk();
    void recovery_due();

private:
    struct LoadJob;
    void take_job_answer(const std::shared_ptr<LoadJob>& job);
    void file_event();

    QString path_;
    std::unique_ptr<QSettings> settings_;
    tavri::TextFingerprint saved_text_;
    qint64 disk_size_ = -1;
    qint64 disk_mtime_ms_ = -1;
    std::shared_ptr<LoadJob> job_;
    QFileSystemWatcher* watcher_ = nullptr;
    bool autosave_pending_ = false;
    bool autosave_held_ = false;
    QTimer* recovery_timer_ = nullptr;
    // Runs from the first change not yet copied for recovery.
    QElapsedTimer uncopied_since_;
    QString recovery_error_;
};
