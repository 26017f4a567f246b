// The editor tab: one open file, its saving, recovery copies, highlighting and drops.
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
#include "texts.h"
#include "warning.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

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
