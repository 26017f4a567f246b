// The editor tab's loading: a file read on a worker and put in in slices, keys typed meanwhile held
// and replayed once the text is in.
#include "editortab.h"

#include "fileops.h"
#include "linepieces.h"
#include "textcodec.h"
#include "textload.h"
#include "texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <algorithm>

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

}  // namespace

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
    if (!large && file_->wait_for_load(SMALL_FILE_WAIT_MS))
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
