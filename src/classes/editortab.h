#pragma once
// The editor of one open file: strict decoding in the configured encoding, a line-number gutter,
// the current-line tint, the key rules with completion, and saving back in the encoding of the
// moment.
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tabfile.h"
#include "textload.h"

class Highlighter;
class LineNumberArea;
class QLabel;

class EditorTab : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit EditorTab(const QString& file, QWidget* parent = nullptr);
    ~EditorTab() override;

    // Saves in the encoding of the moment through a temporary file, so a failure leaves the file
    // whole; false (with a message shown and kept in `save_error`) when it could not. A tab that
    // shows the undecodable-file notice writes nothing and counts as saved; a tab still loading
    // writes nothing and fails.
    bool save();
    // Reads the file again, as it is on disk now; the tab then counts as saved.
    void reload();

    // Every file is read and decoded on a worker thread. Files up to this size go in whole: the
    // constructor (and a reload) waits a few milliseconds for them, so a small local file shows at
    // once; one that takes longer (a slow or endless file) leaves the tab loading. Larger files fill
    // the document in short slices, so the window keeps answering. Until the text is in the tab is
    // read-only, says it is loading and never counts as changed.
    static constexpr qint64 SYNC_LOAD_LIMIT = 256 * 1024;
    // How long the tab waits for the worker's answer about a small file before it shows it loading.
    // Test programs raise it: a machine loaded by other tests must not turn their small files into
    // loading ones, which tests of the loading state make with large files.
    static inline int small_file_wait_ms = 50;
    bool is_loading() const { return loading_; }
    // Runs `action` now when the text is in, or once it is (never when the tab goes first).
    void when_loaded(const std::function<void()>& action);

    // Autosave: the text counts as saved at once and is written a second later. A failed write
    // makes the tab count as changed again.
    void schedule_autosave();
    // Writes a save that is still waiting on the timer; true when none waits or it succeeded.
    bool finish_pending_save();
    // Forgets a save waiting on the timer: the user chose to lose the text.
    void drop_pending_save();
    // A recovered text is written only by a save the user asks for: until then autosave leaves
    // this tab alone (a save already waiting is written first).
    void hold_autosave_until_saved();
    bool autosave_held() const { return file_->autosave_held(); }
    // Attaches `highlighter` (owned by the tab from then on) and its completer.
    void set_highlighter(Highlighter* highlighter);
    void highlight_current_line();
    // Spans shown under the current line's tint (conflict blocks, say), until set again.
    void set_marked_spans(const QList<QTextEdit::ExtraSelection>& spans);

    // The word under the caret; empty when the caret touches no word.
    QString cursor_word() const;
    // Replaces the word under the caret (or inserts at the caret) with `text`.
    void insert_completion(const QString& text);
    // The encoding of the "Encoding" setting at this moment, as stored.
    QString encoding() const;
    // Hands the file to the desktop's default program.
    void open_in_other();

    int line_number_area_width() const;
    void update_line_number_area_width();
    void update_line_number_area(const QRect& rect, int dy);
    void update_line_event(QPaintEvent* event);
    // The gutter's label of a row: the line's number (`line` from 0) and " |", or "|" alone on a
    // row that continues a long line held as pieces.
    static QString gutter_label(const QTextBlock& block, int line);
    // The labels the gutter paints on the rows now in view, top to bottom.
    QStringList gutter_labels() const;

    // The document's characters exactly as they are written to the file: lines joined by "\n",
    // no-break spaces and line separators kept (which toPlainText() would rewrite).
    QString document_text() const;
    // Replaces the selection with `text`, lines and long lines as the document holds them.
    void insert_at_caret(QStringView text);
    // Copies and removes the selection, with no line break but those it holds.
    void cut();
    // True while the text differs from what was last loaded or saved (never while loading, and
    // not while an autosave is on its way).
    bool is_unsaved() const;
    // Characters of the file that the editor could not keep as they are (a paragraph separator
    // or a text-frame mark inside a line becomes a line break); empty for almost every file.
    const QString& altered_on_load() const { return altered_on_load_; }

    // True when the file could not be decoded and the tab shows the read-only notice.
    bool is_undecodable() const { return undecodable_; }

    // Non-empty when the file could not be read at all (vanished, access denied, unknown
    // encoding): the tab must not be shown.
    QString load_error;
    // Set when the encoding chosen in the settings is unknown (an empty one included).
    bool encoding_unknown = false;
    // The reason the last save failed; empty after a successful save.
    QString save_error;

    // The file this tab shows: its path, encoding, saved fingerprint, disk state, watching,
    // autosave and recovery timers. A rename goes through it (`TabFile::rename_to`).
    TabFile* tab_file() const { return file_; }
    // The file's path, its folder and its name, as the tab's file has them: they follow a rename.
    QString file;
    QString path;
    QString filename;
    QString language;
    std::optional<QString> start_command;
    std::optional<QString> debug_command;
    Highlighter* highlighter = nullptr;
    QCompleter* completer = nullptr;
    // The tab's file's autosave timer: its timeout saves.
    QTimer* autosave_timer = nullptr;
    // Writes the recovery copy now when the text is unsaved, or removes it when it is not.
    void write_recovery();
    // True while a recovery copy of a large text is being taken, slice by slice.
    bool is_copying_for_recovery() const { return recovery_copy_timer_ && recovery_copy_timer_->isActive(); }
    // Drops the recovery copy: the text was saved, or the user chose to lose it.
    void forget_recovery();
    std::unique_ptr<QSettings> pr_settings;
    LineNumberArea* line_num = nullptr;
    // The "Open in other program" button; exists only while the file could not be decoded.
    QPushButton* te = nullptr;

Q_SIGNALS:
    // The text has been written to the file.
    void saved();
    // The whole file is in the document and the tab is editable.
    void loaded();
    // Something the status line should say about this tab's file.
    void status_message(const QString& text);
    // The file could not be read after all (reading began after the tab was made); the tab holds
    // no text of it and should be closed.
    void load_failed(const QString& reason);
    // Files were dropped on the text; they are opened as files, not inserted.
    void files_dropped(const QList<QUrl>& urls);

protected:
    // Keys typed while the file loads are kept (see typed_ahead_).
    bool event(QEvent* event) override;
    // A new font lays out the gutter and the text again.
    void changeEvent(QEvent* event) override;
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A double click selects a word that runs across pieces whole.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Pasted and dropped text goes in as lines of its own, long ones as pieces.
    void insertFromMimeData(const QMimeData* source) override;
    // The pieces of a long line are copied as the one line they are.
    QMimeData* createMimeDataFromSelection() const override;

private:
    QList<QTextEdit::ExtraSelection> marked_spans_;
    mutable std::optional<QSize> minimum_size_hint_;
    void load();
    void start_loading(bool large);
    void follow_rename();
    void take_loaded(const tavri::LoadedText& loaded);
    void take_fingerprint();
    qsizetype slice_end() const;
    void fill_slice();
    void finish_loading();
    void stop_loading();
    void show_loading_state(bool on);
    void end_loading_state();
    void place_loading_label();
    void enter_undecodable_state();
    // Replaces the whole text, with no undo history, long lines as pieces.
    void put_text(const QString& text);
    // Keys in a line held as pieces that Qt, which sees each piece as a line, would get wrong:
    // true when the key has been handled as on the unsplit line.
    bool edit_in_pieces(QKeyEvent* event);
    // Removal of a selection whose removal by Qt would join or split a line.
    bool remove_selection_in_pieces(QKeyEvent* event);
    // Caret moves by character, word, and to the line's start and end.
    bool move_in_pieces(QKeyEvent* event);
    // Backspace, Delete and their word forms: the character or word on the other side of the
    // break between pieces, not the break; the caret keeps its row.
    bool delete_in_pieces(QKeyEvent* event);
    // Return that the key rules leave to Qt, inside a piece: Qt's new block would continue the
    // long line.
    bool new_line_in_piece(QKeyEvent* event);
    // Calls `row` with the top and label of each gutter row between `from_y` and `to_y`.
    void for_each_gutter_row(int from_y, int to_y, const std::function<void(int, const QString&)>& row) const;
    int tab_size() const;
    bool completion_on() const;
    bool completion_ready() const;
    void completion_step();
    void report_save_failure(const QString& reason);
    void stop_recovery_copy();

    bool confirm_altered_save();
    // Asks before writing a file that its owner, the user, made read-only.
    bool confirm_read_only_save(bool by_autosave);
    // Another program's change to the file: an unchanged tab reloads, a changed one asks once.
    void file_changed_on_disk();
    // Asks before writing over a file that changed on disk since it was loaded or saved.
    bool confirm_overwrite_changed_file();

    TabFile* file_ = nullptr;
    QString altered_on_load_;
    // Until the constructor returns: a failure to read is told by `load_error` alone.
    bool constructing_ = true;
    // Some text of the file is in the document (a failed reload then keeps it, read-only).
    bool text_in_ = false;
    bool undecodable_ = false;
    bool loading_ = false;
    // The tab shows the loading state (read-only, "Loading…"): the text did not come at once.
    bool loading_shown_ = false;
    // Keys typed while the file loads, in order, applied once the text is in; a null entry is a
    // Save asked for between them. Keys that only look around act at once until one edits.
    std::vector<std::unique_ptr<QKeyEvent>> typed_ahead_;
    void replay_typed_ahead();
    // A large text is copied for recovery a slice of lines at a time, so typing never waits long.
    QTimer* recovery_copy_timer_ = nullptr;
    QString recovery_copy_;
    int recovery_copy_block_ = 0;
    quint64 recovery_copy_revision_ = 0;
    bool recovery_copy_same_length_ = false;
    void copy_recovery_slice();
    // The user has been asked about the file's change on disk (size, time) and kept the text.
    bool disk_change_asked_ = false;
    // The decoded text still to be put into the document, and how far it has been.
    QString pending_text_;
    qsizetype pending_position_ = 0;
    qsizetype slice_chars_ = 0;
    // The last slice stopped inside a long line: the next one continues it.
    bool slice_ended_in_line_ = false;
    // The lines the document will have once filled: the gutter takes its final width at once,
    // since each widening lays out every line already in again.
    qsizetype expected_lines_ = 0;
    // A large file's digest is computed on the worker while the document fills; loading ends
    // when both are done.
    bool fingerprint_pending_ = false;
    bool filled_ = false;
    QTimer* fill_timer_ = nullptr;
    QLabel* loading_label_ = nullptr;
    // The answer of is_unsaved() for the text at edit `unsaved_revision_` against
    // `unsaved_against_`: a same-length text is hashed once, not at every question.
    quint64 revision_ = 0;
    mutable quint64 unsaved_revision_ = ~quint64(0);
    mutable tavri::TextFingerprint unsaved_against_;
    mutable bool unsaved_cached_ = false;
    // The user agreed to write a file whose altered characters become line breaks.
    bool altered_save_allowed_ = false;
    // The answer about writing the read-only file: Save, Cancel, or NoButton while not asked.
    int read_only_answer_ = QMessageBox::NoButton;
    QPointer<QMessageBox> save_box_;
};
