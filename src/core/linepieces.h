#pragma once
// Very long lines held as several text blocks ("pieces").
//
// Qt lays out, measures and draws a text block as a whole: one block of megabytes froze the
// window for seconds when shown and again at every key and caret blink. So a line longer than
// a limit goes into the document as blocks of about a piece length (by default LONG_LINE_LIMIT and
// LINE_PIECE_LENGTH; see `set_piece_sizes`), cut only between grapheme clusters, and every
// block after the first carries a mark in its block format. Being format, the mark follows undo
// and redo. The document then has more blocks than the file has lines: the functions here tell
// lines, line numbers, columns and the text as it is written to the file.
//
// A new block takes the format of the block it was split from, mark included, so text with line
// breaks must go in through `insert_lines`, never through QTextCursor::insertText or
// insertBlock.
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <functional>
#include <QTextCursor>
#include <optional>
#include <utility>

#include "rulefile.h"

class QTextDocument;

namespace tavri {

// The length of the pieces of a long line. Qt shapes a whole block to draw any part of it, so a
// screen of pieces costs its rows times this length: 10,000 made each repaint take ~100 ms.
constexpr int LINE_PIECE_LENGTH = 1000;

// What a document cuts long lines by. A line longer than `limit` goes in as pieces of `length`
// characters (a little more or less where a grapheme cluster would be cut).
struct PieceSizes {
    int limit = LONG_LINE_LIMIT;
    int length = LINE_PIECE_LENGTH;
};
// Sets the sizes for text inserted into `document` from now on.
void set_piece_sizes(QTextDocument& document, PieceSizes sizes);
PieceSizes piece_sizes(const QTextDocument& document);
// Where a piece of `text` that begins at `from` (a grapheme boundary) ends when it should hold
// `length` characters: at the last grapheme boundary up to from + length, or after the cluster
// that begins at `from` when that one is longer.
qsizetype piece_end(QStringView text, qsizetype from, qsizetype length);

// True when `block` continues the line of the block before it.
bool continues_line(const QTextBlock& block);
// True when `block` is one of the pieces of a long line.
bool is_piece(const QTextBlock& block);
// The first block of the line that `block` belongs to.
QTextBlock line_start_block(QTextBlock block);
// The last block of the line that `block` belongs to.
QTextBlock line_end_block(QTextBlock block);

// Inserts `text` at `cursor` in place of its selection, lines ending in "\n" (as with
// QTextCursor::insertText, "\r\n", "\r", U+2029, U+FDD0 and U+FDD1 each count as one); lines longer than the document's limit go in as pieces. Each line break begins a line
// of its own, also inside a piece. Undoable in one step only within the caller's edit block.
void insert_lines(QTextCursor& cursor, QStringView text);
// Begins a new piece of the line that ends at `cursor`, for a long line inserted in several
// calls of insert_lines: each part after the first starts here. Parts longer than the limit are
// cut into pieces; a shorter one stays one piece.
void continue_line(QTextCursor& cursor);
// True when a line of `text` is longer than `limit`, so it would go in as pieces.
bool has_long_line(QStringView text, int limit = LONG_LINE_LIMIT);

// Removes the selection of `cursor` with the line breaks it holds and no others. Qt deletes a
// block that a removal empties together with the break after it, so the block after takes its
// place and its format: a mark moving that way joins a line to the one before it or splits one.
// Every removal that may start at a block's start goes through here.
void remove_selection(QTextCursor& cursor);
// True when removing [from, to) the way Qt does would move a mark (see remove_selection).
bool removal_moves_mark(const QTextDocument& document, int from, int to);

// The document's text as written to the file: lines joined by "\n", pieces joined as they are.
QString document_text(const QTextDocument& document);
// Appends to `text` the text as written of the blocks from `block` on, asking `keep_on` after each
// block whether to go on; gives the block to go on from, invalid once the last is in. Gathered in
// several calls over an unchanged document, from its first block, the text is document_text(): a
// large text is taken in slices that keep the window answering.
QTextBlock append_document_text(QTextBlock block, QString& text, const std::function<bool()>& keep_on);
// The selected text in the same form, and its length.
QString selected_text(const QTextCursor& cursor);
int selection_length(const QTextCursor& cursor);
// The length of document_text(), without building it.
qsizetype text_length(const QTextDocument& document);
// The number of lines of the text.
int line_count(const QTextDocument& document);

// The line of `block`, counted from 0.
int line_number(const QTextBlock& block);
// The first block of line `line` (counted from 0); the last line's when there are fewer.
QTextBlock line_block(const QTextDocument& document, int line);
// The caret's place within its line, counted from 0.
int column_number(const QTextCursor& cursor);

// A place in the document as a place in document_text(); both sides of the break between two
// pieces are the same place there.
int text_position(const QTextDocument& document, int position);
// The place in the document of place `position` of document_text(). Where that is the break
// between pieces, the start of the later piece, or with `earlier` the end of the earlier one.
int document_position(const QTextDocument& document, int position, bool earlier = false);
// The text of the lines from the one of `first` to the one of `last`, pieces joined, lines
// joined by "\n", and where it starts in document_text().
struct LinesText {
    QString text;
    int start = 0;
};
LinesText lines_text(const QTextBlock& first, const QTextBlock& last);

// The caret moves that the pieces of a line would get wrong: the seams between pieces are no
// places of their own, words and grapheme clusters run across them, and a line starts and ends
// where the line does, not the row.
enum class LineMove { NextCharacter, PreviousCharacter, NextWord, PreviousWord, StartOfLine, EndOfLine };
// Where `move` takes a caret at `position` when its line is held as pieces, as the same move on
// the unsplit line would (Qt's own rules for grapheme clusters and words); -1 when the line is
// not held as pieces or there is no place to go, where Qt's move is right.
int move_in_line(const QTextDocument& document, int position, LineMove move);
// The word under a caret at `position` as Qt's double click selects it on the unsplit line:
// [start, end) in document places; nothing when the line is not held as pieces.
std::optional<std::pair<int, int>> word_in_line(const QTextDocument& document, int position);

}  // namespace tavri
