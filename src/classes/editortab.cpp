// The editor tab: one open file, its loading in slices (keys typed meanwhile held), saving,
// recovery copies, highlighting and drops.
#include "editortab.h"

#include "defaults.h"
#include "fileops.h"
#include "highlighter.h"
#include "lazyformatter.h"
#include "linenumberarea.h"
#include "linepieces.h"
#include "paths.h"
#include "recovery.h"
#include "settings.h"
#include "textcodec.h"
#include "textload.h"
#include "texts.h"
#include "warning.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A slice of a large file's filling aims at this much time on the GUI thread, so the window
// answers between slices; larger slices waste less on repainting in between.
constexpr qint64 SLICE_TARGET_MS = 50;
constexpr qsizetype FIRST_SLICE_CHARS = 64 * 1024;

// Keys that change the text; a read-only editor lets shortcuts take some of them (paste, undo).
bool edits_text(const QKeyEvent* event)
{
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
          QKeySequence::DeleteCompleteLine})
        if (event->matches(key))
            return true;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

constexpr int DEFAULT_TAB_SIZE = 4;
// Texts up to this size are copied for recovery in one go (a few milliseconds); larger ones in
// slices of this much time.
constexpr int RECOVERY_ONE_GO_CHARS = 1024 * 1024;
constexpr qint64 RECOVERY_SLICE_MS = 5;

}  // namespace

EditorTab::EditorTab(const QString& file_path, QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    line_num = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &EditorTab::update_line_number_area_width);
    connect(this, &QPlainTextEdit::updateRequest, this, &EditorTab::update_line_number_area);
    update_line_number_area_width();

    pr_settings = tavri::open_group(QStringLiteral("Settings"));
    file_ = new TabFile(file_path, this);
    follow_rename();
    connect(file_, &TabFile::renamed, this, [this] {
        follow_rename();
        setWindowTitle(filename);
    });

    autosave_timer = file_->autosave_timer;
    connect(autosave_timer, &QTimer::timeout, this, &EditorTab::save);
    // The save the timer made has run (or failed): the tab counts as what it is again.
    connect(autosave_timer, &QTimer::timeout, file_, &TabFile::clear_autosave_pending);

    connect(file_, &TabFile::recovery_due, this, &EditorTab::write_recovery);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            file_->text_changed();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this] { ++revision_; });

    connect(file_, &TabFile::text_loaded, this, &EditorTab::take_loaded);
    connect(file_, &TabFile::fingerprint_ready, this, &EditorTab::take_fingerprint);
    connect(file_, &TabFile::changed_on_disk, this, &EditorTab::file_changed_on_disk);
    connect(file_, &TabFile::deleted_on_disk, this, [this] {
        if (loading_ || undecodable_ || !load_error.isEmpty())
            return;
        Q_EMIT status_message(QStringLiteral("\"%1\" was deleted by another program; Save writes it again").arg(file));
    });

    recovery_copy_timer_ = new QTimer(this);
    recovery_copy_timer_->setInterval(0);
    connect(recovery_copy_timer_, &QTimer::timeout, this, &EditorTab::copy_recovery_slice);

    fill_timer_ = new QTimer(this);
    fill_timer_->setInterval(0);
    connect(fill_timer_, &QTimer::timeout, this, &EditorTab::fill_slice);

    load();
    file_->watch();
    constructing_ = false;
}

EditorTab::~EditorTab()
{
    // The worker reading the file gives up; nothing of it reaches a tab that is gone.
    file_->cancel_load();
}

void EditorTab::follow_rename()
{
    file = file_->path();
    path = file_->folder();
    filename = file_->name();
}

void EditorTab::load()
{
    load_error = tavri::text_file_problem(file, encoding());
    if (!load_error.isEmpty()) {
        encoding_unknown = !tavri::is_known_encoding(encoding());
        setReadOnly(true);
        return;
    }
    start_loading(QFileInfo(file).size() > SYNC_LOAD_LIMIT);
}

void EditorTab::start_loading(bool large)
{
    loading_ = true;
    // A reload of a large file starts from an empty document; the text as it was is gone with the
    // reload anyway. A small text is replaced whole once it is read.
    if (large && !document()->isEmpty()) {
        setPlainText(QString());
        text_in_ = false;
    }
    fingerprint_pending_ = large;
    filled_ = false;
    file_->start_load(large);
    // A small local file answers within a few milliseconds: it shows at once, with no "Loading…".
    if (!large && file_->wait_for_load(small_file_wait_ms))
        return;
    loading_shown_ = true;
    show_loading_state(true);
    // The undo history of the filling would be a second copy of the file.
    document()->setUndoRedoEnabled(false);
}

void EditorTab::take_loaded(const tavri::LoadedText& loaded)
{
    switch (loaded.outcome) {
    case tavri::LoadedText::Outcome::Cancelled:
        return;
    case tavri::LoadedText::Outcome::Failed:
        load_error = loaded.error;
        stop_loading();
        setReadOnly(true);
        // Told to whoever opened the tab, which then holds none of the file's text; while the tab
        // is made, its creator reads `load_error`.
        if (!constructing_ && !text_in_)
            Q_EMIT load_failed(load_error);
        return;
    case tavri::LoadedText::Outcome::Undecodable:
        stop_loading();
        enter_undecodable_state();
        return;
    case tavri::LoadedText::Outcome::Loaded:
        break;
    }
    altered_on_load_ = loaded.altered;
    if (!fingerprint_pending_) {
        // Still counted as loading while the text goes in, so the change it makes schedules no save.
        put_text(loaded.text);
        finish_loading();
        return;
    }
    expected_lines_ = loaded.line_count;
    update_line_number_area_width();
    pending_text_ = loaded.text;
    pending_position_ = 0;
    slice_ended_in_line_ = false;
    slice_chars_ = FIRST_SLICE_CHARS;
    fill_timer_->start();
}

// Where the slice from the current position ends: after a whole line, so no line is laid out
// again at every slice; within a long line, where both parts stay long enough to go in as pieces.
qsizetype EditorTab::slice_end() const
{
    const qsizetype size = pending_text_.size();
    const qsizetype end = std::min(size, pending_position_ + slice_chars_);
    if (end == size)
        return end;
    const qsizetype line_start = std::max(pending_position_, pending_text_.lastIndexOf(u'\n', end - 1) + 1);
    qsizetype line_end = pending_text_.indexOf(u'\n', end);
    line_end = line_end < 0 ? size : line_end + 1;
    const int limit = tavri::piece_sizes(*document()).limit;
    const qsizetype cut = std::max(end, line_start + limit + 2);
    if (line_end - cut <= limit + 2)
        return line_end;
    // The break between the parts is one between pieces: never inside a grapheme cluster.
    return tavri::piece_end(pending_text_, line_start, cut - line_start);
}

void EditorTab::fill_slice()
{
    QElapsedTimer clock;
    clock.start();
    const qsizetype end = slice_end();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (slice_ended_in_line_)
        tavri::continue_line(cursor);
    tavri::insert_lines(cursor, QStringView(pending_text_).sliced(pending_position_, end - pending_position_));
    cursor.endEditBlock();
    // The caret of the empty document was carried to the end of the first slice; back at the
    // start, the text that follows comes in after it and the status line stays at the first line.
    if (pending_position_ == 0)
        setTextCursor(QTextCursor(document()));
    slice_ended_in_line_ = end < pending_text_.size() && pending_text_.at(end - 1) != u'\n';
    pending_position_ = end;
    if (pending_position_ >= pending_text_.size()) {
        fill_timer_->stop();
        pending_text_ = QString();
        filled_ = true;
        if (!fingerprint_pending_)
            finish_loading();
        return;
    }
    const qint64 spent = std::max<qint64>(clock.elapsed(), 1);
    slice_chars_ = std::clamp<qsizetype>(slice_chars_ * SLICE_TARGET_MS / spent, slice_chars_ / 2, slice_chars_ * 3 / 2);
    if (loading_label_) {
        loading_label_->setText(QStringLiteral("Loading… %1 %").arg(pending_position_ * 100 / pending_text_.size()));
        place_loading_label();
    }
}

void EditorTab::take_fingerprint()
{
    fingerprint_pending_ = false;
    if (loading_ && filled_)
        finish_loading();
}

void EditorTab::finish_loading()
{
    const bool was_loading = std::exchange(loading_, false);
    text_in_ = true;
    if (was_loading)
        end_loading_state();
    document()->setModified(false);
    unsaved_revision_ = ~quint64(0);
    if (!altered_on_load_.isEmpty())
        QMessageBox::warning(this, tavri::tr_key("warning_text"),
                             QStringLiteral("\"%1\" holds characters that the editor shows as line breaks (%2). "
                                            "Saving it will write them as line breaks; you will be asked first.")
                                 .arg(file, altered_on_load_));
    if (was_loading) {
        QPointer<EditorTab> self(this);
        Q_EMIT loaded();
        // After what waited for the text (the caret to the end), as if typed just now.
        if (self)
            replay_typed_ahead();
    }
}

bool EditorTab::event(QEvent* event)
{
    const bool key_press = event->type() == QEvent::KeyPress;
    if (loading_ && (key_press || event->type() == QEvent::ShortcutOverride)) {
        auto key = static_cast<QKeyEvent*>(event);
        // Once one key waits, the keys after it wait too, so they act in the order typed; other
        // shortcuts keep working (Save takes its place among the keys, see save()).
        if (edits_text(key) || (key_press && !typed_ahead_.empty())) {
            if (key_press) {
                if (typed_ahead_.empty())
                    Q_EMIT status_message(
                        QStringLiteral("\"%1\" is still loading: what you type goes in once it is in").arg(file));
                typed_ahead_.push_back(std::unique_ptr<QKeyEvent>(key->clone()));
            }
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void EditorTab::replay_typed_ahead()
{
    const auto keys = std::exchange(typed_ahead_, {});
    QPointer<EditorTab> self(this);
    for (const std::unique_ptr<QKeyEvent>& key : keys) {
        if (!self)
            return;
        if (key)
            QCoreApplication::sendEvent(this, key.get());
        else
            save();
    }
}

void EditorTab::stop_loading()
{
    file_->cancel_load();
    fill_timer_->stop();
    pending_text_ = QString();
    fingerprint_pending_ = false;
    filled_ = false;
    // The text they were meant for is not coming.
    typed_ahead_.clear();
    if (std::exchange(loading_, false))
        end_loading_state();
}

void EditorTab::end_loading_state()
{
    // A text that came within the short wait never showed the loading state: nothing to undo.
    if (std::exchange(loading_shown_, false)) {
        document()->setUndoRedoEnabled(true);
        show_loading_state(false);
    }
}

void EditorTab::show_loading_state(bool on)
{
    setReadOnly(on);
    if (on && !loading_label_) {
        loading_label_ = new QLabel(QStringLiteral("Loading…"), viewport());
        loading_label_->setAutoFillBackground(true);
        loading_label_->setMargin(4);
    }
    if (loading_label_) {
        loading_label_->setVisible(on);
        place_loading_label();
    }
    highlight_current_line();
}

void EditorTab::place_loading_label()
{
    // In the top right corner, where the first lines' text rarely reaches.
    loading_label_->adjustSize();
    loading_label_->move(std::max(0, viewport()->width() - loading_label_->width() - 8), 8);
}

void EditorTab::when_loaded(const std::function<void()>& action)
{
    if (!loading_) {
        action();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &EditorTab::loaded, this, [connection, action] {
        QObject::disconnect(*connection);
        action();
    });
}

bool EditorTab::is_unsaved() const
{
    if (loading_ || file_->autosave_pending() || undecodable_)
        return false;
    const tavri::TextFingerprint& saved_text = file_->saved_text();
    // The length settles almost every edit; only a same-length text is hashed, once per edit.
    if (tavri::text_length(*document()) != saved_text.length)
        return true;
    if (unsaved_revision_ != revision_ || unsaved_against_ != saved_text) {
        unsaved_cached_ = !saved_text.matches(document_text());
        unsaved_revision_ = revision_;
        unsaved_against_ = saved_text;
    }
    return unsaved_cached_;
}

void EditorTab::schedule_autosave()
{
    if (loading_ || undecodable_ || file_->autosave_held())
        return;
    file_->schedule_autosave();
}

bool EditorTab::finish_pending_save()
{
    if (!autosave_timer->isActive())
        return true;
    file_->clear_autosave_pending();
    return save();
}

void EditorTab::drop_pending_save()
{
    file_->drop_pending_save();
}

void EditorTab::hold_autosave_until_saved()
{
    finish_pending_save();
    file_->hold_autosave(true);
}

QString EditorTab::document_text() const
{
    return tavri::document_text(*document());
}

void EditorTab::put_text(const QString& text)
{
    if (!tavri::has_long_line(text, tavri::piece_sizes(*document()).limit)) {
        setPlainText(text);
        return;
    }
    // Long lines go in as pieces; as with setPlainText, the text starts with no undo history.
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    tavri::insert_lines(cursor, text);
    document()->setUndoRedoEnabled(true);
    moveCursor(QTextCursor::Start);
}

void EditorTab::reload()
{
    if (undecodable_)
        return;
    stop_loading();
    drop_pending_save();
    load_error.clear();
    disk_change_asked_ = false;
    setReadOnly(false);
    load();
}

void EditorTab::enter_undecodable_state()
{
    undecodable_ = true;
    setPlainText(tavri::tr_key("unsupported_encoding"));
    te = new QPushButton(tavri::tr_key("open_uns_btn"), this);
    te->setGeometry(50, font().pointSize() + 20, 200, 30);
    connect(te, &QPushButton::clicked, this, &EditorTab::open_in_other);
    setReadOnly(true);
    // The margin reserved for the gutter stays, so the notice sits where text would.
    line_num->hide();
}

void EditorTab::open_in_other()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QString EditorTab::encoding() const
{
    return file_->encoding();
}

int EditorTab::tab_size() const
{
    const int size = tavri::read_int(*pr_settings, QStringLiteral("Tab size")).value_or(DEFAULT_TAB_SIZE);
    return std::clamp(size, 1, 16);
}

bool EditorTab::completion_on() const
{
    return tavri::read_int(*pr_settings, QStringLiteral("Completer")).value_or(1) != 0;
}

bool EditorTab::save()
{
    // The notice of an undecodable file is never written over the file.
    if (undecodable_)
        return true;
    autosave_timer->stop();
    if (loading_ && !typed_ahead_.empty()) {
        // Saved after the keys typed before it, once they are in.
        typed_ahead_.push_back(nullptr);
        return false;
    }
    if (loading_) {
        report_save_failure(QStringLiteral("the file is still loading, so it is not written over"));
        return false;
    }
    if (!load_error.isEmpty()) {
        report_save_failure(QStringLiteral("the file could not be read, so it is not written over"));
        return false;
    }
    if (!confirm_overwrite_changed_file()) {
        save_error = QStringLiteral("Not saved \"%1\": it was changed by another program").arg(file);
        return false;
    }
    if (!confirm_altered_save()) {
        // The user said no just now: no further box.
        save_error = QStringLiteral("Not saved \"%1\": it holds characters the editor would turn into line breaks")
                         .arg(file);
        return false;
    }
    if (!confirm_read_only_save(sender() == autosave_timer)) {
        save_error = QStringLiteral("Not saved \"%1\": it is read-only").arg(file);
        return false;
    }
    QString reason;
    if (!file_->write(document_text(), &reason)) {
        report_save_failure(reason);
        return false;
    }
    save_error.clear();
    disk_change_asked_ = false;
    stop_recovery_copy();
    Q_EMIT saved();
    return true;
}

void EditorTab::write_recovery()
{
    file_->stop_recovery_timer();
    recovery_copy_timer_->stop();
    if (loading_)
        return;
    // A text of the saved length may still be the saved text: the worker tells, by its digest,
    // so hashing a large file never holds up typing.
    const bool same_length = tavri::text_length(*document()) == file_->saved_text().length;
    if (undecodable_ || !load_error.isEmpty() || file_->autosave_pending() || (!same_length && !is_unsaved())) {
        forget_recovery();
        return;
    }
    if (document()->characterCount() <= RECOVERY_ONE_GO_CHARS) {
        file_->send_recovery_copy(document_text(), same_length);
        return;
    }
    recovery_copy_ = QString();
    recovery_copy_.reserve(document()->characterCount());
    recovery_copy_block_ = 0;
    recovery_copy_revision_ = revision_;
    recovery_copy_same_length_ = same_length;
    recovery_copy_timer_->start();
}

void EditorTab::copy_recovery_slice()
{
    // Changed meanwhile: the copy would mix two texts. The change has started the delay again.
    if (revision_ != recovery_copy_revision_) {
        recovery_copy_timer_->stop();
        recovery_copy_ = QString();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlockByNumber(recovery_copy_block_);
    while (block.isValid() && clock.elapsed() < RECOVERY_SLICE_MS) {
        recovery_copy_ += block.text();
        block = block.next();
        if (block.isValid() && !tavri::continues_line(block))
            recovery_copy_ += u'\n';
    }
    if (block.isValid()) {
        recovery_copy_block_ = block.blockNumber();
        return;
    }
    recovery_copy_timer_->stop();
    file_->send_recovery_copy(std::exchange(recovery_copy_, QString()), recovery_copy_same_length_);
}

void EditorTab::stop_recovery_copy()
{
    recovery_copy_timer_->stop();
    recovery_copy_ = QString();
}

void EditorTab::forget_recovery()
{
    stop_recovery_copy();
    file_->forget_recovery();
}

void EditorTab::file_changed_on_disk()
{
    if (loading_ || undecodable_ || !load_error.isEmpty() || disk_change_asked_)
        return;
    if (!is_unsaved()) {
        const int line = tavri::line_number(textCursor().block());
        reload();
        when_loaded([this, line] { setTextCursor(QTextCursor(tavri::line_block(*document(), line))); });
        Q_EMIT status_message(QStringLiteral("\"%1\" was changed by another program and has been reloaded").arg(file));
        return;
    }
    disk_change_asked_ = true;
    QMessageBox box(QMessageBox::Question, tavri::tr_key("warning_text"),
                    QStringLiteral("\"%1\" was changed by another program. Reload it and lose the changes made "
                                   "here, or keep the text of this tab?").arg(file),
                    QMessageBox::NoButton, this);
    QPushButton* reload_button = box.addButton(QStringLiteral("Reload"), QMessageBox::DestructiveRole);
    QPushButton* keep_button = box.addButton(QStringLiteral("Keep my text"), QMessageBox::RejectRole);
    box.setDefaultButton(keep_button);
    box.setEscapeButton(keep_button);
    box.exec();
    if (box.clickedButton() == reload_button) {
        forget_recovery();
        reload();
    }
}

bool EditorTab::confirm_overwrite_changed_file()
{
    if (!file_->disk_state_differs())
        return true;
    const auto answer = QMessageBox::question(
        this, tavri::tr_key("warning_text"),
        QStringLiteral("\"%1\" was changed by another program since it was opened or saved here. "
                       "Write this text over it?").arg(file),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Save;
}

bool EditorTab::confirm_altered_save()
{
    if (altered_on_load_.isEmpty() || altered_save_allowed_)
        return true;
    const auto answer = QMessageBox::question(
        this, tavri::tr_key("warning_text"),
        QStringLiteral("\"%1\" held characters that the editor shows as line breaks (%2). Write them as line breaks?")
            .arg(file, altered_on_load_),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    altered_save_allowed_ = answer == QMessageBox::Save;
    return altered_save_allowed_;
}

bool EditorTab::confirm_read_only_save(bool by_autosave)
{
    // Only a file the user owns and took the write permission from: that is a choice of theirs.
    const QFileInfo info(file);
    if (!info.isFile() || info.permission(QFileDevice::WriteOwner))
        return true;
#ifdef Q_OS_UNIX
    if (info.ownerId() != uint(::geteuid()))
        return true;
#endif
    if (read_only_answer_ == QMessageBox::Save)
        return true;
    // Refused once: autosave does not ask again at every pause; an explicit Save does.
    if (by_autosave && read_only_answer_ == QMessageBox::Cancel) {
        Q_EMIT status_message(QStringLiteral("\"%1\" is read-only and was not saved").arg(file));
        return false;
    }
    WarningMessageBox box(this, TextKey{"warning_text"}, TextKey{"read_only_warning"}, WarningMessageBox::SAVE);
    box.removeButton(box.button(QMessageBox::Discard));
    box.setText(box.text().arg(file));
    read_only_answer_ = tavri::text_all("save_btn").contains(box.wait()) ? QMessageBox::Save : QMessageBox::Cancel;
    return read_only_answer_ == QMessageBox::Save;
}

void EditorTab::report_save_failure(const QString& reason)
{
    save_error = QStringLiteral("Cannot save \"%1\": %2").arg(file, reason);
    // One box per tab, not modal: a failing autosave must not stack dialogs or block typing.
    if (!save_box_) {
        save_box_ = new QMessageBox(QMessageBox::Warning, tavri::tr_key("warning_text"), QString(),
                                    QMessageBox::Ok, this);
        save_box_->setAttribute(Qt::WA_DeleteOnClose);
        save_box_->setWindowModality(Qt::NonModal);
    }
    save_box_->setText(save_error);
    save_box_->show();
    save_box_->raise();
}

void EditorTab::set_highlighter(Highlighter* new_highlighter)
{
    if (highlighter && highlighter != new_highlighter) {
        highlighter->formatter()->detach();
        delete highlighter;
    }
    highlighter = new_highlighter;
    if (!highlighter)
        return;
    highlighter->setParent(this);
    // Re-attaching to the same document would clear and redo every line's formats.
    if (highlighter->formatter()->attached_document() != document())
        highlighter->formatter()->attach(document());
    if (highlighter->complete_words.isEmpty())
        return;
    delete completer;
    completer = new QCompleter(highlighter->complete_words, this);
    completer->setWidget(this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, &EditorTab::insert_completion);
}

void EditorTab::set_marked_spans(const QList<QTextEdit::ExtraSelection>& spans)
{
    marked_spans_ = spans;
    highlight_current_line();
}

void EditorTab::highlight_current_line()
{
    QList<QTextEdit::ExtraSelection> selections = marked_spans_;
    if (!isReadOnly()) {
        const QColor window = palette().color(QPalette::Window);
        // A channel below 10 stays at 0 rather than wrapping round.
        const QColor tint(std::max(window.red() - 10, 0), std::max(window.green() - 10, 0),
                          std::max(window.blue() - 10, 0));
        QTextEdit::ExtraSelection line;
        line.format.setBackground(tint);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        line.cursor.clearSelection();
        selections.append(line);
    }
    setExtraSelections(selections);
}

QString EditorTab::cursor_word() const
{
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    return cursor.selectedText();
}

void EditorTab::insert_completion(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    cursor.insertText(text);
    setTextCursor(cursor);
}

void EditorTab::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls()) {
        event->acceptProposedAction();
    } else if (data->hasText()) {
        QPlainTextEdit::dragEnterEvent(event);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void EditorTab::dragMoveEvent(QDragMoveEvent* event)
{
    // Dropped files go to the main window, so the text's own drop caret is not wanted for them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QPlainTextEdit::dragMoveEvent(event);
}

void EditorTab::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls()) {
        // Whoever opened the tab opens dropped files, wherever the tab is shown; a tab nobody
        // listens to takes none.
        if (isSignalConnected(QMetaMethod::fromSignal(&EditorTab::files_dropped))) {
            event->acceptProposedAction();
            Q_EMIT files_dropped(data->urls());
        } else {
            event->ignore();
        }
    } else if (data->hasText()) {
        QPlainTextEdit::dropEvent(event);
    } else {
        event->ignore();
    }
}
