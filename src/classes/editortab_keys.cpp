// The editor tab's keys: the key rules, completion, and editing across the pieces of a long line.
#include "editortab.h"

#include "editkeys.h"
#include "highlighter.h"
#include "linepieces.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <algorithm>

namespace {

// The text around the selection as the file has it (the pieces of a long line joined), as the
// key rules see it: copying the whole document on every key would make typing in a large file
// slow. Return reads its line from the start; every other rule looks no further than a few
// characters either side of the selection, so in a very long line only that much is copied.
struct Excerpt {
    QString text;
    // Where the excerpt starts in the text as written.
    int offset = 0;
};

// More than the widest indentation step that Backspace removes.
constexpr int EXCERPT_REACH = 32;

Excerpt excerpt_around(const QTextCursor& cursor, bool from_line_start)
{
    const QTextDocument& document = *cursor.document();
    const QTextBlock last = tavri::line_end_block(document.findBlock(cursor.selectionEnd()));
    const int line_start =
        tavri::text_position(document, tavri::line_start_block(document.findBlock(cursor.selectionStart())).position());
    const int line_end = tavri::text_position(document, last.position() + last.length() - 1);
    const int start = tavri::text_position(document, cursor.selectionStart());
    const int end = tavri::text_position(document, cursor.selectionEnd());
    Excerpt excerpt;
    excerpt.offset = from_line_start ? line_start : std::max(line_start, start - EXCERPT_REACH);
    const int excerpt_end = std::min(line_end, end + EXCERPT_REACH);
    QTextCursor span(cursor.document());
    span.setPosition(tavri::document_position(document, excerpt.offset));
    span.setPosition(tavri::document_position(document, excerpt_end, true), QTextCursor::KeepAnchor);
    excerpt.text = tavri::selected_text(span);
    if (excerpt_end == line_end && last.next().isValid())
        excerpt.text += u'\n';
    for (QChar& c : excerpt.text) {
        if (c == QChar::Nbsp)
            c = u' ';
        else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
    }
    return excerpt;
}

}  // namespace

bool EditorTab::completion_ready() const
{
    if (!completer || !completion_on())
        return false;
    const qsizetype prefix = completer->completionPrefix().size();
    return prefix > 0 && prefix < completer->currentCompletion().size();
}

void EditorTab::keyPressEvent(QKeyEvent* event)
{
    // The rules edit the document directly, which would bypass read-only.
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    tavri::KeyEdit edit;
    int offset = 0;
    if (tavri::key_has_rule(key)) {
        const QTextCursor cursor = textCursor();
        const Excerpt excerpt = excerpt_around(cursor, key == Qt::Key_Return);
        offset = excerpt.offset;
        tavri::KeyState state;
        state.text = excerpt.text;
        state.position = tavri::text_position(*document(), cursor.position()) - offset;
        state.anchor = tavri::text_position(*document(), cursor.anchor()) - offset;
        state.tab_size = tab_size();
        state.key = key;
        state.completion_ready = key == Qt::Key_Tab && completion_ready();
        if (highlighter)
            state.tab_words = highlighter->tab_words;
        edit = tavri::edit_for_key(state);
    }

    switch (edit.kind) {
    case tavri::KeyEdit::Kind::AcceptCompletion:
        Q_EMIT completer->activated(completer->currentCompletion());
        completer->popup()->hide();
        event->accept();
        return;
    case tavri::KeyEdit::Kind::Replace: {
        // The rules count places in the text as written; a place between two pieces of a line
        // is the start of the later piece, and a removal ends where the earlier one does.
        const QTextDocument& text = *document();
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        const int from = tavri::document_position(text, offset + edit.from);
        cursor.setPosition(from);
        if (edit.to > edit.from)
            cursor.setPosition(tavri::document_position(text, offset + edit.to, true), QTextCursor::KeepAnchor);
        tavri::insert_lines(cursor, edit.insert);
        cursor.endEditBlock();
        cursor.setPosition(tavri::document_position(text, offset + edit.caret));
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        break;
    }
    case tavri::KeyEdit::Kind::MoveRight: {
        QTextCursor cursor = textCursor();
        cursor.setPosition(tavri::document_position(*document(), offset + edit.caret));
        setTextCursor(cursor);
        event->accept();
        break;
    }
    case tavri::KeyEdit::Kind::Standard:
        if (!edit_in_pieces(event) && !new_line_in_piece(event))
            QPlainTextEdit::keyPressEvent(event);
        break;
    }
    completion_step();
}

bool EditorTab::edit_in_pieces(QKeyEvent* event)
{
    return remove_selection_in_pieces(event) || move_in_pieces(event) || delete_in_pieces(event);
}

bool EditorTab::remove_selection_in_pieces(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() ||
        !tavri::removal_moves_mark(*document(), cursor.selectionStart(), cursor.selectionEnd()))
        return false;
    const bool cut = event->matches(QKeySequence::Cut);
    const bool removes = cut || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Typed text replaces the selection, as Qt types it (Ctrl with a key types nothing).
    const QString text = event->text();
    const Qt::KeyboardModifiers control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool types = !text.isEmpty() && QChar::isPrint(text.toUcs4().value(0)) && !control;
    if (!removes && !types)
        return false;
    if (cut)
        copy();
    // One step for Undo, like Qt's own typing over a selection.
    QTextCursor group = cursor;
    group.beginEditBlock();
    tavri::remove_selection(cursor);
    setTextCursor(cursor);
    if (types)
        QPlainTextEdit::keyPressEvent(event);
    group.endEditBlock();
    ensureCursorVisible();
    event->accept();
    return true;
}

bool EditorTab::move_in_pieces(QKeyEvent* event)
{
    struct Move {
        QKeySequence::StandardKey key;
        tavri::LineMove move;
        bool select;
    };
    using M = tavri::LineMove;
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, M::NextCharacter, false},
        {QKeySequence::SelectNextChar, M::NextCharacter, true},
        {QKeySequence::MoveToPreviousChar, M::PreviousCharacter, false},
        {QKeySequence::SelectPreviousChar, M::PreviousCharacter, true},
        {QKeySequence::MoveToNextWord, M::NextWord, false},
        {QKeySequence::SelectNextWord, M::NextWord, true},
        {QKeySequence::MoveToPreviousWord, M::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, M::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, M::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, M::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, M::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, M::EndOfLine, true},
    };
    QTextCursor cursor = textCursor();
    for (const Move& move : moves) {
        if (!event->matches(move.key))
            continue;
        // Left and Right give up a selection at its near end, which Qt does right.
        const bool by_character = move.move == M::NextCharacter || move.move == M::PreviousCharacter;
        if (by_character && !move.select && cursor.hasSelection())
            return false;
        const int target = tavri::move_in_line(*document(), cursor.position(), move.move);
        if (target < 0)
            return false;
        cursor.setPosition(target, move.select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return true;
    }
    return false;
}

bool EditorTab::delete_in_pieces(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return false;
    const QTextDocument& text = *document();
    const int position = cursor.position();
    const bool word_back = event->matches(QKeySequence::DeleteStartOfWord);
    const bool word_on = event->matches(QKeySequence::DeleteEndOfWord);
    // Shift+Backspace is Backspace to Qt, while Shift+Delete is Cut.
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    const bool back = event->key() == Qt::Key_Backspace && !(others & ~Qt::ShiftModifier);
    const bool on = event->key() == Qt::Key_Delete && !others;
    // What Qt would remove where a line starts or ends: the line break.
    const int qt_from = back || word_back ? position - 1 : position;
    const bool breaks_mark = position > 0 && tavri::removal_moves_mark(text, qt_from, qt_from + 1);
    QTextCursor removal(document());
    if (word_back || word_on) {
        const int to = tavri::move_in_line(text, position, word_back ? tavri::LineMove::PreviousWord
                                                                      : tavri::LineMove::NextWord);
        if (to < 0 && !breaks_mark)
            return false;
        removal.setPosition(position);
        removal.setPosition(to < 0 ? qt_from + (word_back ? 0 : 1) : to, QTextCursor::KeepAnchor);
        tavri::remove_selection(removal);
    } else if (on) {
        const int to = tavri::move_in_line(text, position, tavri::LineMove::NextCharacter);
        if (to < 0) {
            if (!breaks_mark)
                return false;
            removal.setPosition(position);
            removal.setPosition(position + 1, QTextCursor::KeepAnchor);
            tavri::remove_selection(removal);
        } else {
            // From the start of the next piece when the caret ends one, so the caret keeps its row.
            const int from = tavri::document_position(text, tavri::text_position(text, position));
            const QTextBlock block = text.findBlock(from);
            const bool in_block = to <= block.position() + block.length() - 1;
            if (from == position && in_block)
                return false;
            removal.setPosition(from);
            if (in_block) {
                // As Qt removes a character: successive ones make one step for Undo.
                removal.deleteChar();
            } else {
                removal.setPosition(to, QTextCursor::KeepAnchor);
                tavri::remove_selection(removal);
            }
        }
    } else if (back) {
        if (cursor.atBlockStart() && tavri::continues_line(cursor.block())) {
            // The character before the caret ends an earlier piece; empty pieces hold none.
            QTextBlock before = cursor.block().previous();
            while (before.length() == 1 && tavri::continues_line(before))
                before = before.previous();
            removal.setPosition(before.position() + before.length() - 1);
            removal.deletePreviousChar();
        } else if (breaks_mark) {
            removal.setPosition(position - 1);
            removal.setPosition(position, QTextCursor::KeepAnchor);
            tavri::remove_selection(removal);
        } else {
            return false;
        }
    } else {
        return false;
    }
    // The caret keeps its row; `cursor` has followed the removal.
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

bool EditorTab::new_line_in_piece(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Return stays in the line, as Qt has it.
    if (!enter || (event->modifiers() & Qt::ShiftModifier) ||
        !tavri::is_piece(document()->findBlock(textCursor().selectionStart())))
        return false;
    insert_at_caret(u"\n");
    return true;
}

void EditorTab::cut()
{
    QTextCursor cursor = textCursor();
    if (isReadOnly() || !cursor.hasSelection() ||
        !tavri::removal_moves_mark(*document(), cursor.selectionStart(), cursor.selectionEnd())) {
        QPlainTextEdit::cut();
        return;
    }
    copy();
    tavri::remove_selection(cursor);
    setTextCursor(cursor);
}

void EditorTab::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const auto word = tavri::word_in_line(*document(), cursor.selectionStart());
    if (!word)
        return;
    QTextCursor selection = cursor;
    selection.setPosition(word->first);
    selection.setPosition(word->second, QTextCursor::KeepAnchor);
    setTextCursor(selection);
}

void EditorTab::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    insert_at_caret(source->text());
}

void EditorTab::insert_at_caret(QStringView text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    tavri::insert_lines(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* EditorTab::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // Without pieces in the selection Qt's own copy is the same.
    if (tavri::selection_length(cursor) == cursor.selectionEnd() - cursor.selectionStart())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(tavri::selected_text(cursor));
    return data;
}

void EditorTab::completion_step()
{
    if (!completer || document()->isEmpty() || !completion_on())
        return;
    const QString prefix = cursor_word();
    completer->setCompletionPrefix(prefix);
    if (prefix.isEmpty()) {
        completer->popup()->hide();
        return;
    }
    const QRect caret = cursorRect();
    completer->complete(QRect(caret.left(), caret.top(), 200, 20));
}
