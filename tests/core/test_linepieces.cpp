/*
 * Tests how an overlong line is stored in a QTextDocument as several blocks, called pieces, while
 * the text, line numbers, columns and selections still treat it as one line. Text goes in through
 * insert_lines(), with continue_line() between parts of the same line, and comes out through
 * document_text() or block by block through append_document_text(). The expected values are worked
 * out from the plain string or by counting the blocks that continues_line() does not mark. Lines
 * and columns are numbered from 0, and a document position also counts the breaks between pieces,
 * which the text does not contain.
 */
#include "linepieces.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

#include "rulefile.h"

using namespace tavri;

namespace {

// A line of `length` characters that tells its places apart.
QString long_line(int length, QChar tag = u'a')
{
    // The letters repeat every 20 places: with tag 'a', index 0 is 'a', 19 is 't' and 25 is 'f'. A
    // piece that is lost or out of place therefore usually shows in a comparison.
    QString line;
    line.reserve(length);
    for (int i = 0; i < length; ++i)
        line += QChar(tag.unicode() + i % 20);
    return line;
}

// The blocks a line of `length` characters takes.
int pieces_of(int length)
{
    // Rounds up: twice the piece length takes 2 blocks, one character more takes 3.
    return (length + LINE_PIECE_LENGTH - 1) / LINE_PIECE_LENGTH;
}

// A layout that lays out nothing: a document reports where it changed only when it has one, as
// an editor's document always has.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    // The document calls this after a change. There is nothing to lay out; having a layout at all
    // is what matters to the tests.
    void documentChanged(int, int, int) override {}
};

void fill(QTextDocument& document, const QString& text)
{
    // A new cursor stands at the start, so on a document that already has text this would insert
    // in front of it.
    QTextCursor cursor(&document);
    insert_lines(cursor, text);
}

}  // namespace

class TestLinePieces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_goes_in_and_comes_out_whole_data()
    {
        QTest::addColumn<QString>("text");
        // Blocks beyond one per line. The first piece is the line's own block, hence the "- 1"
        // where extra is computed.
        QTest::addColumn<int>("extra_blocks");
        const QString big = long_line(LONG_LINE_LIMIT + 1);
        const int extra = pieces_of(big.size()) - 1;
        QTest::newRow("short lines") << QStringLiteral("one\ntwo\n\nthree\n") << 0;
        // A line of exactly the limit stays one block; splitting starts with one character more.
        QTest::newRow("at the limit") << long_line(LONG_LINE_LIMIT) << 0;
        QTest::newRow("just over") << big << extra;
        QTest::newRow("first") << big + QStringLiteral("\nx\ny") << extra;
        QTest::newRow("middle") << QStringLiteral("x\n") + big + QStringLiteral("\ny") << extra;
        QTest::newRow("last, then an empty line") << QStringLiteral("x\n") + big + QStringLiteral("\n") << extra;
        // Each line is cut on its own, so the second starts a new piece and the extra blocks
        // simply double.
        QTest::newRow("two in a row") << big + QStringLiteral("\n") + big << 2 * extra;
        // A pair split at the piece's end would become two broken characters.
        const QString pair = long_line(LINE_PIECE_LENGTH - 1) + QStringLiteral("\U0001F600") + long_line(LONG_LINE_LIMIT);
        // The first piece stops one character short, before the pair. The pair and the rest,
        // LONG_LINE_LIMIT + 2 characters, fill the following pieces, and these are all extra.
        QTest::newRow("pair at a piece's end") << pair << pieces_of(LONG_LINE_LIMIT + 2);
    }
    void text_goes_in_and_comes_out_whole()
    {
        QFETCH(QString, text);
        QFETCH(int, extra_blocks);
        QTextDocument document;
        fill(document, text);
        QCOMPARE(document_text(document), text);
        QCOMPARE(text_length(document), text.size());
        // Gathered a block per call, as Replace all takes a large text in slices: the same text.
        QString gathered;
        // The callback answers false after each block, so each call appends one block and returns
        // the next; an invalid block ends the loop. That makes the number of calls equal to the
        // number of blocks.
        int calls = 0;
        for (QTextBlock from = document.firstBlock(); from.isValid(); ++calls)
            from = append_document_text(from, gathered, [] { return false; });
        QCOMPARE(gathered, text);
        QCOMPARE(calls, document.blockCount());
        // A closing line break starts one more, empty line: "one\ntwo\n\nthree\n" has four breaks
        // and five lines.
        const int lines = static_cast<int>(text.count(u'\n')) + 1;
        QCOMPARE(line_count(document), lines);
        QCOMPARE(document.blockCount(), lines + extra_blocks);
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            // QTextBlock::length() counts the block separator too, so it is taken off before the
            // comparison.
            QVERIFY(block.length() - 1 <= LONG_LINE_LIMIT);
            // After the last block next() is invalid, and continues_line() is asked about that as
            // well. Where a piece does follow, this block's last character must not be the first
            // half of a surrogate pair.
            if (continues_line(block.next()))
                QVERIFY(!block.text().back().isHighSurrogate());
        }
    }

    // A large file goes in a part at a time; a long line may be cut between two parts.
    void a_long_line_goes_in_over_several_parts()
    {
        const QString first = long_line(LONG_LINE_LIMIT + 7);
        const QString middle = long_line(LONG_LINE_LIMIT + 3, u'k');
        const QString tail = long_line(LINE_PIECE_LENGTH / 2, u'p');
        QTextDocument document;
        QTextCursor cursor(&document);
        insert_lines(cursor, QStringLiteral("x\n") + first);
        continue_line(cursor);
        insert_lines(cursor, middle);
        continue_line(cursor);
        insert_lines(cursor, tail + QStringLiteral("\nlast"));
        QCOMPARE(document_text(document), QStringLiteral("x\n") + first + middle + tail + QStringLiteral("\nlast"));
        QCOMPARE(line_count(document), 3);
        QVERIFY(!continues_line(document.lastBlock()));
        QCOMPARE(line_number(document.lastBlock().previous()), 1);
    }

    void lines_and_columns_count_pieces_as_one_line()
    {
        QTextDocument document;
        const QString big = long_line(3 * LINE_PIECE_LENGTH + LONG_LINE_LIMIT);
        fill(document, QStringLiteral("first\n") + big + QStringLiteral("\nlast"));
        // Takes off the blocks of "first" and "last", which are one each.
        const int pieces = document.blockCount() - 2;
        QCOMPARE(pieces, 3 + pieces_of(LONG_LINE_LIMIT));
        QCOMPARE(line_block(document, 0).text(), QStringLiteral("first"));
        const QTextBlock start = line_block(document, 1);
        QCOMPARE(start.blockNumber(), 1);
        QVERIFY(!continues_line(start));
        QCOMPARE(line_block(document, 2).text(), QStringLiteral("last"));
        // A line number past the end gives the last line instead of an invalid block.
        QCOMPARE(line_block(document, 99).text(), QStringLiteral("last"));
        // Block 0 is "first" and blocks 1, 2 and 3 are pieces of the long line, so this is its
        // third piece.
        QTextBlock third = document.findBlockByNumber(3);
        QCOMPARE(line_number(third), 1);
        QCOMPARE(line_start_block(third), start);
        QCOMPARE(line_number(document.lastBlock()), 2);
        QTextCursor cursor(third);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 7);
        // Two full pieces lie before the cursor's block, and their lengths are added to the 7
        // characters within it.
        QCOMPARE(column_number(cursor), 2 * LINE_PIECE_LENGTH + 7);
    }

    void new_lines_typed_into_a_piece_are_lines_of_their_own_data()
    {
        QTest::addColumn<int>("at");
        // -1 puts the caret at the end of the piece before, the same place in the line.
        QTest::addColumn<int>("nudge");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("break in the middle of a piece") << LINE_PIECE_LENGTH + 5 << 0 << QStringLiteral("\n");
        QTest::newRow("break at a piece's start") << LINE_PIECE_LENGTH << 0 << QStringLiteral("\n");
        QTest::newRow("break at a piece's end") << 2 * LINE_PIECE_LENGTH << -1 << QStringLiteral("\n");
        QTest::newRow("lines with a long one") << 3 * LINE_PIECE_LENGTH + 1 << 0
                                               << QStringLiteral("x\ny\n") + long_line(LONG_LINE_LIMIT + 9, u'A') + QStringLiteral("\nz");
        // The "\r\n" pairs must enter as single line breaks, so the expected text is normalized
        // before it is put in.
        QTest::newRow("windows line ends") << LINE_PIECE_LENGTH + 2 << 0 << QStringLiteral("p\r\nq\r\nr");
    }
    void new_lines_typed_into_a_piece_are_lines_of_their_own()
    {
        QFETCH(int, at);
        QFETCH(int, nudge);
        QFETCH(QString, inserted);
        const QString big = long_line(LONG_LINE_LIMIT + 100);
        QTextDocument document;
        fill(document, big + QStringLiteral("\nend"));
        // `at` counts characters of the line; the document has one block break per piece more.
        QTextCursor cursor(&document);
        // Each full piece before the caret adds one break. For twice the piece length the sum is 2
        // more than the column, the start of the third piece; a nudge of -1 moves to the end of
        // the second, which is the same column.
        cursor.setPosition(at + at / LINE_PIECE_LENGTH + nudge);
        QCOMPARE(column_number(cursor), at);
        insert_lines(cursor, inserted);
        QString expected = big + QStringLiteral("\nend");
        QString normalized = inserted;
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The plain string is edited at the same column, so it shows what the document should hold
        // without relying on the piece code.
        expected.insert(at, normalized);
        QCOMPARE(document_text(document), expected);
        QCOMPARE(line_count(document), static_cast<int>(expected.count(u'\n')) + 1);
    }

    // Line numbers follow every kind of edit, whatever was asked before it: each answer is checked
    // against a count over all blocks after a long run of edits and undos.
    void line_numbers_follow_edits_and_undo_data()
    {
        QTest::addColumn<bool>("with_layout");
        QTest::newRow("changes reported with their place") << true;
        QTest::newRow("changes reported without it") << false;
    }
    void line_numbers_follow_edits_and_undo()
    {
        QFETCH(bool, with_layout);
        QTextDocument document;
        // The layout has the document as its parent and is deleted with it.
        if (with_layout)
            document.setDocumentLayout(new NoLayout(&document));
        fill(document, QStringLiteral("a\n") + long_line(LONG_LINE_LIMIT + 10) + QStringLiteral("\nb\nc"));
        // The fixed seed makes each run repeat the same edits, so a failure can be reproduced.
        QRandomGenerator random(17);
        const QStringList inserts = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("p\nq"),
                                     QStringLiteral("\n") + long_line(LONG_LINE_LIMIT + 3, u'K') + QStringLiteral("\n")};
        for (int step = 0; step < 150; ++step) {
            QTextCursor cursor(&document);
            // characterCount() includes the final separator and bounded() excludes its limit, so
            // the highest position is the end of the text.
            cursor.setPosition(random.bounded(document.characterCount()));
            // Of ten values, 0 to 4 insert, 5 to 7 delete, 8 undoes and 9 redoes.
            const int kind = random.bounded(10);
            if (kind < 5) {
                insert_lines(cursor, inserts[random.bounded(inserts.size())]);
            } else if (kind < 8) {
                // The end is capped at the last valid position, because setPosition() ignores one
                // beyond the document. A length of 0 selects nothing and is a harmless step.
                cursor.setPosition(std::min(document.characterCount() - 1, cursor.position() + random.bounded(3000)),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else if (kind == 8) {
                document.undo();
            } else {
                document.redo();
            }
            // Starts at -1 so that the first block that begins a line gets number 0; later pieces
            // leave the number as it is.
            int expected = -1;
            for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
                if (!continues_line(block))
                    ++expected;
                // Asked for every block after every step, so a number remembered from before the
                // edit would be caught here.
                QCOMPARE(line_number(block), expected);
            }
            QCOMPARE(line_count(document), expected + 1);
        }
    }

    void undo_and_redo_keep_the_pieces_of_a_line()
    {
        QTextDocument document;
        const QString text = QStringLiteral("a\n") + long_line(LONG_LINE_LIMIT + 1) + QStringLiteral("\nz");
        // Undo is off while the text goes in, so the deletion below is the only step to undo.
        // Otherwise undo could also reach back into the filling.
        document.setUndoRedoEnabled(false);
        fill(document, text);
        document.setUndoRedoEnabled(true);
        // A selection across three pieces and into the next line, deleted, then undone.
        QTextCursor cursor(&document);
        // No piece break lies before this position: the long line starts at 2 and its first piece
        // ends after it. The document position therefore equals the index in the string.
        cursor.setPosition(LINE_PIECE_LENGTH - 3);
        // One past the start of the last block is just behind "z", the end of the document.
        cursor.setPosition(document.lastBlock().position() + 1, QTextCursor::KeepAnchor);
        const QString selected = selected_text(cursor);
        // The breaks between pieces that fall within the selection must not appear in the selected
        // text.
        QCOMPARE(selected, text.mid(LINE_PIECE_LENGTH - 3));
        cursor.removeSelectedText();
        QCOMPARE(document_text(document), text.left(LINE_PIECE_LENGTH - 3));
        document.undo();
        QCOMPARE(document_text(document), text);
        QCOMPARE(line_count(document), 3);
        document.redo();
        QCOMPARE(document_text(document), text.left(LINE_PIECE_LENGTH - 3));
        document.undo();
        QCOMPARE(document_text(document), text);
    }

    // An editor reports a lost selection while its own cursor is null (it is taking a new text).
    void a_null_cursor_selects_nothing()
    {
        // A null cursor belongs to no document, so both functions have to answer without looking
        // for one.
        QCOMPARE(selection_length(QTextCursor()), 0);
        QCOMPARE(selected_text(QTextCursor()), QString());
    }
};

QTEST_GUILESS_MAIN(TestLinePieces)
#include "test_linepieces.moc"
