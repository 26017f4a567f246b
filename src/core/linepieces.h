#pragma once
// Very long lines held as several text blocks ("pieces").
//
// Qt lays out, measures and draws a text block as a whole: one block of megabytes froze the
// window for seconds when shown and again at every key and caret blink. So a line longer than
// LONG_LINE_LIMIT goes into the document as blocks of LINE_PIECE_LENGTH characters, and every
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
#include <QTextCursor>

class QTextDocument;

namespace tavri {

// The length of the pieces of a long line. Qt shapes a whole block to draw any part of it, so a
// screen of pieces costs its rows times this length: 10,000 made each repaint take ~100 ms.
constexpr int LINE_PIECE_LENGTH = 1000;

// True when `block` continues the line of the block before it.
bool continues_line(const QTextBlock& block);
// True when `block` is one of the pieces of a long line.
bool is_piece(const QTextBlock& block);
// The first block of the line that `block` belongs to.
QTextBlock line_start_block(QTextBlock block);

// Inserts `text` at `cursor`, lines ending in "\n" (a U+2029 counts as one too); lines longer
// than LONG_LINE_LIMIT go in as pieces. Each line break begins a line of its own, also inside
// a piece. Undoable in one step only within the caller's edit block.
void insert_lines(QTextCursor& cursor, QStringView text);
// Begins a new piece of the line that ends at `cursor`, for a long line inserted in several
// calls of insert_lines: each part after the first starts here. Parts longer than
// LONG_LINE_LIMIT are cut into pieces; a shorter one stays one piece.
void continue_line(QTextCursor& cursor);
// True when a line of `text` is longer than LONG_LINE_LIMIT, so it would go in as pieces.
bool has_long_line(QStringView text);

// The document's text as written to the file: lines joined by "\n", pieces joined as they are.
QString document_text(const QTextDocument& document);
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

}  // namespace tavri
