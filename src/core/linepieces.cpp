#include "linepieces.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace tavri {

namespace {

// Set on every block after the first of a long line.
constexpr int CONTINUES_LINE = QTextFormat::UserProperty + 1;
const QString INDEX_NAME = QStringLiteral("tavri-line-pieces");
const char* const LIMIT_PROPERTY = "tavri_long_line_limit";
const char* const LENGTH_PROPERTY = "tavri_line_piece_length";

// The characters that QTextCursor::insertText turns into a new block.
bool is_block_break(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// The block numbers of the blocks that continue a line, sorted. Exists only in a document that
// ever held a piece, so every other document pays nothing. A change rescans only the blocks it
// touched: a file of a million lines with one long line would otherwise pay a scan of every
// block for the line number at each key.
class PieceIndex : public QObject {
public:
    explicit PieceIndex(QTextDocument* document) : QObject(document), document_(document)
    {
        setObjectName(INDEX_NAME);
        connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
            follow_change(position, removed, added);
            change_reported_ = true;
        });
        // A document reports where it changed only once it has a layout (an editor's always has);
        // an edit that said nothing of its place costs a scan of every block.
        connect(document, &QTextDocument::contentsChanged, this, [this] {
            if (!change_reported_)
                whole_scan_needed_ = true;
            change_reported_ = false;
        });
    }

    static PieceIndex* of(const QTextDocument& document)
    {
        // Found by name: the class has no meta-object of its own to be cast by.
        return static_cast<PieceIndex*>(document.findChild<QObject*>(INDEX_NAME, Qt::FindDirectChildrenOnly));
    }

    const std::vector<int>& continuing()
    {
        if (whole_scan_needed_) {
            continuing_.clear();
            scan(document_->firstBlock(), -1);
            block_count_ = document_->blockCount();
            whole_scan_needed_ = false;
        }
        return continuing_;
    }

    // How many blocks up to and including block number `number` continue a line.
    int continuing_up_to(int number)
    {
        const std::vector<int>& blocks = continuing();
        return static_cast<int>(std::upper_bound(blocks.begin(), blocks.end(), number) - blocks.begin());
    }

private:
    // Adds the continuing blocks from `block` up to block number `last` (-1: to the end), in order.
    void scan(QTextBlock block, int last)
    {
        for (; block.isValid() && (last < 0 || block.blockNumber() <= last); block = block.next())
            if (continues_line(block))
                continuing_.push_back(block.blockNumber());
    }

    // The blocks from the one holding `position` to the one holding `position + added` replace
    // as many blocks, less the change in the block count, as were there before; the blocks after
    // them move by that change.
    void follow_change(int position, int /*removed*/, int added)
    {
        if (whole_scan_needed_)
            return;
        const QTextBlock first = document_->findBlock(position);
        QTextBlock last = document_->findBlock(position + added);
        if (!last.isValid())
            last = document_->lastBlock();
        if (!first.isValid()) {
            whole_scan_needed_ = true;
            return;
        }
        const int shift = document_->blockCount() - block_count_;
        block_count_ = document_->blockCount();
        const int first_number = first.blockNumber();
        const int last_old = last.blockNumber() - shift;
        const auto from = std::lower_bound(continuing_.begin(), continuing_.end(), first_number);
        const auto to = std::upper_bound(from, continuing_.end(), std::max(last_old, first_number - 1));
        std::vector<int> after(to, continuing_.end());
        continuing_.erase(from, continuing_.end());
        scan(first, last.blockNumber());
        for (int number : after)
            continuing_.push_back(number + shift);
    }

    QTextDocument* document_;
    std::vector<int> continuing_;
    int block_count_ = 0;
    bool whole_scan_needed_ = true;
    bool change_reported_ = false;
};

// The index of a document that may hold pieces; nothing for one that never did.
PieceIndex* index_of(const QTextDocument* document)
{
    return document ? PieceIndex::of(*document) : nullptr;
}

// Inserts text that holds no line over the limit. A line break inside a piece would give the
// new block the piece's mark, so the first one is inserted by hand; the blocks after it take
// the unmarked format of the new block.
void insert_short_lines(QTextCursor& cursor, QStringView text, const QTextBlockFormat& line_format)
{
    if (text.isEmpty())
        return;
    if (!continues_line(cursor.block())) {
        cursor.insertText(text.toString());
        return;
    }
    const auto first_break = std::find_if(text.begin(), text.end(), is_block_break);
    if (first_break == text.end()) {
        cursor.insertText(text.toString());
        return;
    }
    qsizetype at = first_break - text.begin();
    cursor.insertText(text.first(at).toString());
    at += text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    cursor.insertBlock(line_format);
    cursor.insertText(text.sliced(at).toString());
}

QTextBlockFormat piece_format_of(QTextCursor& cursor, QTextBlockFormat format)
{
    format.setProperty(CONTINUES_LINE, true);
    if (!index_of(cursor.document()))
        new PieceIndex(cursor.document());
    return format;
}

// Inserts one line without breaks, as pieces.
void insert_long_line(QTextCursor& cursor, QStringView line, const QTextBlockFormat& line_format)
{
    const QTextBlockFormat piece_format = piece_format_of(cursor, line_format);
    const int length = piece_sizes(*cursor.document()).length;
    qsizetype at = 0;
    while (at < line.size()) {
        const qsizetype end = piece_end(line, at, length);
        if (at > 0)
            cursor.insertBlock(piece_format);
        cursor.insertText(line.sliced(at, end - at).toString());
        at = end;
    }
}

void set_continues(QTextCursor& cursor, bool continues)
{
    QTextBlockFormat format = cursor.blockFormat();
    if (continues) {
        format = piece_format_of(cursor, format);
    } else {
        format.clearProperty(CONTINUES_LINE);
    }
    cursor.setBlockFormat(format);
}

// The end of `block` as a document place.
int end_of(const QTextBlock& block)
{
    return block.position() + block.length() - 1;
}

// The text of the line of `block` around its place `at` (in document_text()), reaching `reach`
// characters each way or to the line's ends, and where it starts.
struct Window {
    QString text;
    int start = 0;
    int line_start = 0;
    int line_end = 0;
    bool holds(int place, int margin) const
    {
        return (place - start >= margin || start == line_start) &&
               (start + text.size() - place >= margin || start + text.size() == line_end);
    }
};

Window window_around(const QTextDocument& document, const QTextBlock& block, int at, int reach)
{
    Window window;
    window.line_start = text_position(document, line_start_block(block).position());
    window.line_end = text_position(document, end_of(line_end_block(block)));
    window.start = std::max(window.line_start, at - reach);
    const int end = std::min(window.line_end, at + reach);
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(document_position(document, window.start));
    cursor.setPosition(document_position(document, end, true), QTextCursor::KeepAnchor);
    window.text = selected_text(cursor);
    return window;
}

// Boundaries of grapheme clusters and words are decided by a few characters on either side.
constexpr int WINDOW_MARGIN = 16;
constexpr int FIRST_REACH = 256;

}  // namespace

void set_piece_sizes(QTextDocument& document, PieceSizes sizes)
{
    document.setProperty(LIMIT_PROPERTY, std::max(1, sizes.limit));
    document.setProperty(LENGTH_PROPERTY, std::max(1, sizes.length));
}

PieceSizes piece_sizes(const QTextDocument& document)
{
    PieceSizes sizes;
    const QVariant limit = document.property(LIMIT_PROPERTY);
    if (limit.isValid())
        sizes.limit = limit.toInt();
    const QVariant length = document.property(LENGTH_PROPERTY);
    if (length.isValid())
        sizes.length = length.toInt();
    return sizes;
}

qsizetype piece_end(QStringView text, qsizetype from, qsizetype length)
{
    const qsizetype wanted = from + std::max<qsizetype>(length, 1);
    if (wanted >= text.size())
        return text.size();
    // Whether a place is a boundary depends on what comes before it, back to the last boundary,
    // and on the character after it: a window from `from` past `wanted` tells it exactly.
    qsizetype window_end = std::min(text.size(), wanted + 1);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, window_end - from));
        finder.setPosition(wanted - from);
        if (finder.isAtBoundary())
            return wanted;
        const qsizetype before = finder.toPreviousBoundary();
        if (before > 0)
            return from + before;
        finder.setPosition(wanted - from);
        const qsizetype after = finder.toNextBoundary();
        if (window_end == text.size() || (after > 0 && from + after < window_end))
            return after > 0 ? from + after : text.size();
        window_end = std::min(text.size(), window_end + 2 * (window_end - from));
    }
}

bool continues_line(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(CONTINUES_LINE);
}

bool is_piece(const QTextBlock& block)
{
    return continues_line(block) || continues_line(block.next());
}

QTextBlock line_start_block(QTextBlock block)
{
    while (continues_line(block))
        block = block.previous();
    return block;
}

QTextBlock line_end_block(QTextBlock block)
{
    while (continues_line(block.next()))
        block = block.next();
    return block;
}

bool removal_moves_mark(const QTextDocument& document, int from, int to)
{
    if (to < from)
        std::swap(from, to);
    if (from < 0 || to > document.characterCount() - 1)
        return false;
    const QTextBlock first = document.findBlock(from);
    // Only a removal that empties a block and takes the break after it.
    if (!index_of(&document) || from != first.position() || to <= end_of(first))
        return false;
    return continues_line(first) != continues_line(document.findBlock(to));
}

void remove_selection(QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return;
    const bool moves = removal_moves_mark(*cursor.document(), cursor.selectionStart(), cursor.selectionEnd());
    const bool continues = continues_line(cursor.document()->findBlock(cursor.selectionStart()));
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (moves)
        set_continues(cursor, continues);
    cursor.endEditBlock();
}

void insert_lines(QTextCursor& cursor, QStringView text)
{
    remove_selection(cursor);
    const int limit = piece_sizes(*cursor.document()).limit;
    QTextBlockFormat line_format = cursor.blockFormat();
    line_format.clearProperty(CONTINUES_LINE);
    qsizetype run_start = 0;
    qsizetype line_start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_block_break(text[i]))
            continue;
        if (i - line_start > limit) {
            insert_short_lines(cursor, text.sliced(run_start, line_start - run_start), line_format);
            insert_long_line(cursor, text.sliced(line_start, i - line_start), line_format);
            run_start = i;
        }
        line_start = i + 1;
    }
    insert_short_lines(cursor, text.sliced(run_start), line_format);
}

void continue_line(QTextCursor& cursor)
{
    cursor.insertBlock(piece_format_of(cursor, cursor.blockFormat()));
}

bool has_long_line(QStringView text, int limit)
{
    qsizetype line_start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (is_block_break(text[i])) {
            if (i - line_start > limit)
                return true;
            line_start = i + 1;
        }
    }
    return text.size() - line_start > limit;
}

QString document_text(const QTextDocument& document)
{
    if (!index_of(&document)) {
        // Blocks are joined by U+2029 in the raw text; nothing else in a plain document is markup.
        QString text = document.toRawText();
        std::replace(text.begin(), text.end(), QChar(QChar::ParagraphSeparator), QChar(u'\n'));
        return text;
    }
    QString text;
    text.reserve(document.characterCount());
    append_document_text(document.firstBlock(), text, [] { return true; });
    return text;
}

QTextBlock append_document_text(QTextBlock block, QString& text, const std::function<bool()>& keep_on)
{
    while (block.isValid()) {
        text += block.text();
        block = block.next();
        if (block.isValid() && !continues_line(block))
            text += u'\n';
        if (!keep_on())
            break;
    }
    return block;
}

QString selected_text(const QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return QString();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = cursor.document()->findBlock(start); block.isValid();) {
        const int block_start = block.position();
        const int block_end = block_start + block.length() - 1;
        const int from = std::max(start, block_start) - block_start;
        const int to = std::min(end, block_end) - block_start;
        text += QStringView(block.text()).sliced(from, std::max(0, to - from));
        if (end <= block_end)
            break;
        block = block.next();
        if (block.isValid() && !continues_line(block))
            text += u'\n';
    }
    return text;
}

int selection_length(const QTextCursor& cursor)
{
    // A cursor without a document (an editor's own while it takes a new text, when it reports the
    // selection it lost) has nothing selected; QTextCursor::document() would not survive it.
    if (!cursor.hasSelection())
        return 0;
    const int span = cursor.selectionEnd() - cursor.selectionStart();
    PieceIndex* index = index_of(cursor.document());
    if (!index || span == 0)
        return span;
    const QTextDocument* document = cursor.document();
    const int first = document->findBlock(cursor.selectionStart()).blockNumber();
    const int last = document->findBlock(cursor.selectionEnd()).blockNumber();
    return span - (index->continuing_up_to(last) - index->continuing_up_to(first));
}

qsizetype text_length(const QTextDocument& document)
{
    const qsizetype length = document.characterCount() - 1;
    PieceIndex* index = index_of(&document);
    return index ? length - static_cast<qsizetype>(index->continuing().size()) : length;
}

int line_count(const QTextDocument& document)
{
    PieceIndex* index = index_of(&document);
    return document.blockCount() - (index ? static_cast<int>(index->continuing().size()) : 0);
}

int line_number(const QTextBlock& block)
{
    PieceIndex* index = index_of(block.document());
    const int number = block.blockNumber();
    return index ? number - index->continuing_up_to(number) : number;
}

QTextBlock line_block(const QTextDocument& document, int line)
{
    line = std::max(0, line);
    PieceIndex* index = index_of(&document);
    if (!index)
        return document.findBlockByNumber(std::min(line, document.blockCount() - 1));
    // The smallest block number b with b minus the continuing blocks up to b equal to `line`;
    // the count only grows with b, so stepping from below reaches it.
    int number = line;
    for (;;) {
        const int next = line + index->continuing_up_to(number);
        const bool settled = next == number;
        number = next;
        if (settled || number >= document.blockCount())
            break;
    }
    if (number >= document.blockCount())
        return line_start_block(document.lastBlock());
    return line_start_block(document.findBlockByNumber(number));
}

int column_number(const QTextCursor& cursor)
{
    QTextBlock block = cursor.block();
    int column = cursor.positionInBlock();
    while (continues_line(block)) {
        block = block.previous();
        column += block.length() - 1;
    }
    return column;
}

int text_position(const QTextDocument& document, int position)
{
    PieceIndex* index = index_of(&document);
    if (!index)
        return position;
    return position - index->continuing_up_to(document.findBlock(position).blockNumber());
}

int document_position(const QTextDocument& document, int position, bool earlier)
{
    PieceIndex* index = index_of(&document);
    if (!index)
        return position;
    // The last block whose start, as a place of the text, is at or before `position` (the first
    // such with `earlier`, when several pieces start at the same place); the starts only grow.
    auto start_of = [&](int number) {
        const QTextBlock block = document.findBlockByNumber(number);
        return block.position() - index->continuing_up_to(number);
    };
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (start_of(middle) <= position)
            low = middle;
        else
            high = middle - 1;
    }
    QTextBlock block = document.findBlockByNumber(low);
    const int offset = position - start_of(low);
    if (earlier) {
        // Back over the pieces that start at this very place, to the end of the one before.
        while (offset == 0 && continues_line(block) && block.previous().isValid()) {
            block = block.previous();
            if (block.length() > 1 || !continues_line(block))
                return end_of(block);
        }
    }
    return std::min(block.position() + offset, end_of(block));
}

LinesText lines_text(const QTextBlock& first, const QTextBlock& last)
{
    LinesText lines;
    const QTextBlock start = line_start_block(first);
    const QTextBlock end = line_end_block(last);
    lines.start = text_position(*start.document(), start.position());
    for (QTextBlock block = start; block.isValid(); block = block.next()) {
        if (block != start && !continues_line(block))
            lines.text += u'\n';
        lines.text += block.text();
        if (block == end)
            break;
    }
    return lines;
}

int move_in_line(const QTextDocument& document, int position, LineMove move)
{
    const QTextBlock block = document.findBlock(position);
    if (!is_piece(block))
        return -1;
    if (move == LineMove::StartOfLine)
        return line_start_block(block).position();
    if (move == LineMove::EndOfLine)
        return end_of(line_end_block(block));
    const bool forward = move == LineMove::NextCharacter || move == LineMove::NextWord;
    const QTextLayout::CursorMode mode = move == LineMove::NextCharacter || move == LineMove::PreviousCharacter
                                             ? QTextLayout::SkipCharacters
                                             : QTextLayout::SkipWords;
    const int at = text_position(document, position);
    for (int reach = FIRST_REACH;; reach *= 4) {
        const Window window = window_around(document, block, at, reach);
        // Across the line break, from the line's very end or start: an empty piece at either
        // end is the same place, not a step.
        if (at == (forward ? window.line_end : window.line_start)) {
            const QTextBlock beyond = forward ? line_end_block(block).next() : line_start_block(block).previous();
            return beyond.isValid() ? (forward ? beyond.position() : end_of(beyond)) : -1;
        }
        QTextLayout layout(window.text);
        const int in_window = at - window.start;
        const int moved = window.start + (forward ? layout.nextCursorPosition(in_window, mode)
                                                  : layout.previousCursorPosition(in_window, mode));
        if (window.holds(moved, WINDOW_MARGIN))
            return document_position(document, moved);
    }
}

std::optional<std::pair<int, int>> word_in_line(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!is_piece(block))
        return std::nullopt;
    const int at = text_position(document, position);
    for (int reach = FIRST_REACH;; reach *= 4) {
        const Window window = window_around(document, block, at, reach);
        // Qt's own selection of the word under the caret, on the line's text.
        QTextDocument line(window.text);
        QTextCursor cursor(&line);
        cursor.setPosition(at - window.start);
        cursor.select(QTextCursor::WordUnderCursor);
        const int start = window.start + cursor.selectionStart();
        const int end = window.start + cursor.selectionEnd();
        if (window.holds(start, WINDOW_MARGIN) && window.holds(end, WINDOW_MARGIN))
            return std::make_pair(document_position(document, start), document_position(document, end, true));
    }
}

}  // namespace tavri
