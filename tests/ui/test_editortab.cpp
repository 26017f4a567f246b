/*
 * Runs real editor tabs on real files in a temporary folder and checks what the document, the
 * caret and the disk hold afterwards. init() gives each test and data row a new folder and reset
 * settings; open() then writes a file and builds the tab that loads it, so settings that matter to
 * loading are set before it. Input goes in as events, and place() and marked() let rows spell out
 * caret and selection as text. Tests on lines held as pieces compare places in the text as
 * written. Large files load on the event loop, so their tests wait for is_loading() to end.
 */
#include "editortab.h"
#include "highlighter.h"
#include "idewindow.h"
#include "lazyformatter.h"
#include "linenumberarea.h"
#include "linepieces.h"
#include "settings.h"
#include "tavritest.h"
#include "textcodec.h"
#include "modalscript.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <limits>
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// The text with "|" at the caret (and "^" at the selection's other end, when there is one).
QString marked(const EditorTab& tab)
{
    // Caret and anchor are document positions and serve directly as indexes here, because
    // toPlainText() gives one character for each position, a line break for each block end.
    QString text = tab.toPlainText();
    const QTextCursor cursor = tab.textCursor();
    if (cursor.hasSelection()) {
        // The later mark goes in first: inserting the earlier one first would shift the index of
        // the later by one. With the caret at 4 and the anchor at 0 in "word" the result is
        // "^word|".
        text.insert(std::max(cursor.position(), cursor.anchor()), cursor.position() > cursor.anchor() ? u'|' : u'^');
        text.insert(std::min(cursor.position(), cursor.anchor()), cursor.position() > cursor.anchor() ? u'^' : u'|');
        return text;
    }
    return text.insert(cursor.position(), u'|');
}

// The reverse of marked(): sets the text without its marks and puts caret and anchor where they
// stood. The text must hold one "|" and at most one "^", so neither can be part of the content.
// setPlainText() also clears the undo history, so a later undo cannot go back past this start.
void place(EditorTab& tab, const QString& marked_text)
{
    QString text = marked_text;
    const int anchor_mark = text.indexOf(u'^');
    if (anchor_mark >= 0)
        text.remove(anchor_mark, 1);
    // Looked up after "^" is gone, so it is already an index into the final text when the anchor
    // comes first. In "^word|" the anchor is 0 and the position 4, not 5.
    const int position = text.indexOf(u'|');
    text.remove(position, 1);
    tab.setPlainText(text);
    QTextCursor cursor = tab.textCursor();
    // An anchor mark behind the caret was counted while "|" was still in the text, hence the one
    // less. In "{|}a^" the marks are at 1 and 4, and the anchor becomes 3, the end of "{}a".
    const int anchor = anchor_mark < 0 ? position : (anchor_mark < position ? anchor_mark : anchor_mark - 1);
    // The first call moves both ends to the anchor and the second moves the caret alone. The other
    // way round the selection would be the same, but the caret would stand at the wrong end.
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    tab.setTextCursor(cursor);
}

// The viewport margin reserved at the left, as laid out.
int left_margin(const EditorTab& tab)
{
    // Measured from the laid-out geometry, so a margin that was asked for but not yet applied
    // shows as a difference.
    return tab.viewport()->geometry().left() - tab.contentsRect().left();
}

// Types `keys` into `tab` as real key events: "\n" is Return, "\b" Backspace, "\t" Tab.
void type(QWidget* tab, const QString& keys)
{
    // Characters go through toLatin1(), which gives 0 for anything outside Latin-1, so rows can
    // type only Latin-1 text this way. Other characters need a key event with its own text, as in
    // pieces_edit_as_the_unsplit_line().
    for (const QChar c : keys) {
        if (c == u'\n')
            QTest::keyClick(tab, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(tab, Qt::Key_Backspace);
        else if (c == u'\t')
            QTest::keyClick(tab, Qt::Key_Tab);
        else
            QTest::keyClick(tab, c.toLatin1());
    }
}

// One line of `length` characters that tells its places apart.
QByteArray long_line_bytes(int length)
{
    // The letters repeat after 26 places, so a character lost or doubled at a seam shifts the rest
    // of the line and shows in a comparison; a line of equal letters would only differ in length.
    QByteArray line(length, 'a');
    for (int i = 0; i < length; ++i)
        line[i] = static_cast<char>('a' + i % 26);
    return line;
}

// The line the long-line faults were found with, `length` characters of it: words of nine
// characters, so a break between pieces of ten falls inside a word.
QString word_line(int length)
{
    // The loop goes past the wanted length by up to one word and the end is cut off. word_line(60)
    // is six whole words, "k0000000 " to "k0000005 ", and "k00000" from the seventh; the second
    // word covers places 9 to 16 and so runs across a break at 10.
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("k%1 ").arg(i, 7, 10, QLatin1Char('0'));
    return line.left(length);
}

// Presses the keys of `script` into `widget`: space-separated tokens, each a single character
// typed or a key sequence ("Ctrl+Home"), with "*n" after it for n presses.
void press(QWidget* widget, const QString& script)
{
    // Spaces only separate tokens, so a space to be typed has to be written as the key name
    // "Space".
    for (const QString& token : script.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype star = token.lastIndexOf(u'*');
        // A star at the very start is not a count, so a lone "*" types a star. "Down*2" gives the
        // name "Down" and two presses, while "Down" alone is pressed once.
        const bool repeated = star > 0 && token.size() > 1;
        const QString name = repeated ? token.left(star) : token;
        const int count = repeated ? token.mid(star + 1).toInt() : 1;
        for (int i = 0; i < count; ++i) {
            // A single character is typed as it is, so "Q" is a capital without Shift being named.
            // Longer names are parsed as key sequences, of which the first combination alone is
            // pressed.
            if (name.size() == 1) {
                QTest::keyClick(widget, name.at(0).toLatin1());
            } else {
                const QKeyCombination key = QKeySequence::fromString(name)[0];
                QTest::keyClick(widget, key.key(), key.keyboardModifiers());
            }
        }
    }
}

// Where the caret and the other end of the selection stand in the text as written, with the
// caret's line and column: the same in a tab with pieces and in one without.
struct LogicalCaret {
    int position = 0;
    int anchor = 0;
    int line = 0;
    int column = 0;
    bool operator==(const LogicalCaret& other) const
    {
        // Both ends count, not just the selected range: two selections over the same text made in
        // opposite directions are different, since the next Shift+arrow would change them
        // differently.
        return position == other.position && anchor == other.anchor && line == other.line && column == other.column;
    }
};

// Document positions of two tabs cannot be compared directly: a break between pieces takes a
// position in the document but no place in the text. After conversion, the end of one piece and
// the start of the next are the same place.
LogicalCaret logical_caret(const EditorTab& tab)
{
    const QTextCursor cursor = tab.textCursor();
    const QTextDocument& document = *tab.document();
    return {tavri::text_position(document, cursor.position()), tavri::text_position(document, cursor.anchor()),
            tavri::line_number(cursor.block()), tavri::column_number(cursor)};
}

// The blocks of a document, "+" before each that continues a line, "|" at the caret.
QString blocks_of(const EditorTab& tab)
{
    // Used in failure messages to show where the breaks lie. A line "abcdef" held as two pieces of
    // three, with the caret at the start of the second, comes out as " [abc]+[|def]".
    QString out;
    const QTextCursor cursor = tab.textCursor();
    for (QTextBlock block = tab.document()->firstBlock(); block.isValid(); block = block.next()) {
        QString text = block.text();
        // A block's length counts its closing separator, so a caret after the last character still
        // belongs to this block and not to the next.
        if (block.contains(cursor.position()) || (cursor.position() == block.position() + block.length() - 1))
            text.insert(cursor.position() - block.position(), u'|');
        out += (tavri::continues_line(block) ? QStringLiteral("+[") : QStringLiteral(" [")) + text + u']';
    }
    return out;
}

QString describe(const LogicalCaret& caret)
{
    return QStringLiteral("caret %1 (line %2, column %3), anchor %4")
        .arg(caret.position)
        .arg(caret.line)
        .arg(caret.column)
        .arg(caret.anchor);
}

// Puts the caret and anchor at places of the text as written; `earlier` picks the end of the
// piece before rather than the start of the next where a place is a break between pieces.
void select_places(EditorTab& tab, int anchor, int position, bool earlier)
{
    // The places are turned into document positions by the breaks this tab has at the moment, so
    // the same two numbers can be given to a split and an unsplit tab and mean the same characters
    // in both.
    const QTextDocument& document = *tab.document();
    QTextCursor cursor = tab.textCursor();
    // Anchor first, then the caret with KeepAnchor, so a position before the anchor gives a
    // selection made backwards.
    cursor.setPosition(tavri::document_position(document, anchor, earlier));
    cursor.setPosition(tavri::document_position(document, position, earlier), QTextCursor::KeepAnchor);
    tab.setTextCursor(cursor);
}

}  // namespace

// Encodings other than UTF-8 come with the converter table; without it those rows say so.
#define SKIP_UNLESS_KNOWN(encoding)                                                             \
    if (!tavri::is_known_encoding(encoding))                                                    \
    QSKIP(qPrintable(QStringLiteral("the encoding %1 is not available in this build").arg(encoding)))

// Holds what the tests share. A tab made by a test is local to it and is gone before the next
// init() replaces the folder, so no tab is left looking at files of an earlier row.
class TestEditorTab : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Kept open during a test so that a setting can be changed while a tab lives; several tests
    // check that the tab takes the new value at its next save or key press.
    std::unique_ptr<QSettings> settings;

    QString file(const QString& name) const { return dir->path() + u'/' + name; }

    // The tab starts to load in its constructor. A small file is in when this returns; one well
    // over SYNC_LOAD_LIMIT is still loading, and the caller has to wait before it looks at the
    // text. Opening a name again writes over the earlier file.
    std::unique_ptr<EditorTab> open(const QString& name, const QByteArray& data)
    {
        write_file(file(name), data);
        return std::make_unique<EditorTab>(file(name));
    }

    // For tests that need a laid-out and visible editor: gutter geometry, the completion popup,
    // and drops at a point in the viewport. The fixed size keeps the widget large enough for the
    // points these tests use.
    std::unique_ptr<EditorTab> shown_tab(const QString& text = QString())
    {
        auto tab = open(QStringLiteral("shown.py"), text.toUtf8());
        tab->resize(500, 300);
        // A window that is not exposed in time gives only a warning, so the test goes on and fails
        // at the check that really depends on it.
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()))
            qWarning("window not exposed");
        return tab;
    }

    // Drags the new file "dropped.txt" onto `tab`'s text and drops it there; true when the drop was taken.
    bool drop_a_file_on(EditorTab* tab)
    {
        write_file(file(QStringLiteral("dropped.txt")), "dropped text");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("dropped.txt")))});
        // A drop is offered only after the drag has been accepted on entering, as in a real drag,
        // so a refusal here ends the attempt. The events go to the viewport, the part of a scroll
        // area that lies under the mouse. The mime data is a local that outlives both events,
        // which only point to it.
        QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &drop);
        return drop.isAccepted();
    }

    QString rule_file()
    {
        // Two kinds of words are marked: "def", "if" and "else" make Return indent one step more,
        // and the four on the second line are offered as completions. "print" and "Print" differ
        // only in case, which the completion test relies on.
        const QString path = file(QStringLiteral("words.hl"));
        write_file(path, "def|if|else = {\"tab\": 1};\nprint|property|pass|Print = {\"complete\": 1};\n");
        return path;
    }

    // A highlighter with the words of rule_file().
    Highlighter* words_highlighter()
    {
        // Returned as a bare pointer for a tab's set_highlighter(). The tab takes it over and
        // releases it when another highlighter takes its place, so a caller must not delete it.
        auto* highlighter = new Highlighter(rule_file());
#if !__has_include("rulefile.h")
        // A build without the rule-file reader gets the file's words handed over.
        highlighter->tab_words = QStringList({"def", "if", "else"});
        // These lists must stay equal to the words in rule_file(), in the same order, or the tests
        // would expect different things from the two kinds of build.
        highlighter->complete_words = QStringList({"print", "property", "pass", "Print"});
#endif
        return highlighter;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a test with data,
    // so no row sees files or settings of another.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        settings = tavri::open_group(QStringLiteral("Settings"));
        // The group is stored outside the test object, so values written by an earlier test are
        // still there. Clearing first also removes keys that the lines below do not set.
        settings->clear();
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Tab size"), 4);
        settings->setValue(QStringLiteral("Completer"), 1);
    }

    void opens_utf8_with_any_line_break()
    {
        auto tab = open(QStringLiteral("a b.py"), "caf\xc3\xa9\r\nline\rlast\nend");
        QVERIFY(tab->load_error.isEmpty());
        // A carriage return with a line feed counts as one break, a lone carriage return as a
        // break of its own, so the three kinds here give four lines and no empty one between them.
        QCOMPARE(tab->toPlainText(), QString("caf\u00e9\nline\nlast\nend"));
        // The fingerprint must be taken of the text as the document gives it back. Were it taken
        // of the bytes in the file, the changed line breaks alone would make a newly opened tab
        // count as unsaved.
        QCOMPARE(tab->tab_file()->saved_text(), tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
        QCOMPARE(tab->file, file(QStringLiteral("a b.py")));
        QCOMPARE(tab->path, dir->path());
        QCOMPARE(tab->filename, QString("a b.py"));
        QVERIFY(!tab->isReadOnly());
        QVERIFY(!tab->te);
        QCOMPARE(tab->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!tab->autosave_timer->isActive());
        QVERIFY(!tab->highlighter && !tab->completer && !tab->start_command && !tab->debug_command);
        QVERIFY(tab->language.isEmpty());
    }

    void changed_and_changed_back_counts_as_saved()
    {
        auto tab = open(QStringLiteral("back.py"), "abc\ndef");
        QTextCursor cursor(tab->document());
        // The edits go through a cursor of its own on the document, so the unsaved state must
        // follow the document and not the key handling of the tab.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        cursor.deletePreviousChar();
        QVERIFY(!tab->is_unsaved());
        // Same length, other text: only the digest can tell.
        cursor.movePosition(QTextCursor::Start);
        // Selects the first character, so the insertion replaces it: "abc" becomes "zbc" and below
        // "abc" again. The state has to come from comparing texts; counting edits would leave the
        // tab unsaved after the second replacement.
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("z"));
        QVERIFY(tab->is_unsaved());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("a"));
        QVERIFY(!tab->is_unsaved());
        // Replacing the whole text is compared with the saved text as well, although it clears the
        // undo history.
        tab->setPlainText(QStringLiteral("abc\ndeF"));
        QVERIFY(tab->is_unsaved());
    }

    void loaded_text_is_exactly_what_the_document_holds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line breaks of three kinds") << QByteArray("a\r\nb\rc\n\r\n");
        QTest::newRow("no-break space and line separator") << QString("a\u00a0b\u2028c").toUtf8();
        QTest::newRow("paragraph separator and frame marks") << QString("a\u2029b\ufdd0c\ufdd1").toUtf8();
        QTest::newRow("tabs and a trailing line break") << QByteArray("\tx\n");
    }

    void loaded_text_is_exactly_what_the_document_holds()
    {
        QFETCH(QByteArray, bytes);
        // Rows with characters a document cannot hold bring a notice.
        ModalScript script({ModalScript::dismiss()});
        // The rows with ordinary line breaks and tabs bring no notice, so the answer stays unused
        // there. With all_needed left on, the script would fail those rows when it ends.
        script.all_needed = false;
        auto tab = open(QStringLiteral("exact.txt"), bytes);
        QCOMPARE(tab->tab_file()->saved_text(), tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
    }

    void large_file_loads_in_slices_and_is_never_written_while_loading()
    {
        // The limit is exceeded eight times over, so loading surely takes several turns of the
        // event loop and the checks right after open() see a tab that is still empty.
        QByteArray data;
        for (int line = 0; data.size() <= 8 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + " caf\xc3\xa9\r\n";
        auto tab = open(QStringLiteral("large.py"), data);
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_loading());
        QVERIFY(tab->isReadOnly());
        QVERIFY(!tab->is_unsaved());
        // A save at this point would replace the file with the part read so far. It has to be
        // refused, and the file is compared byte by byte to show it.
        QVERIFY(!tab->save());
        QCOMPARE(read_file(tab->file), data);
        // Asking for an autosave must not start the timer either, or it could run out in the
        // middle of the loading.
        tab->schedule_autosave();
        QVERIFY(!tab->autosave_timer->isActive());
        QSignalSpy loaded(tab.get(), &EditorTab::loaded);
        // An empty document already has a character count of 1, for its last block's end, so more
        // than 1 means that the first slice has arrived.
        QTRY_VERIFY(tab->document()->characterCount() > 1);
        // The text comes in after the caret, which selects nothing.
        QCOMPARE(tab->textCursor().position(), 0);
        QCOMPARE(tab->textCursor().anchor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QCOMPARE(tab->textCursor().position(), 0);
        // Exactly one signal for the whole file, not one for each slice.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!tab->isReadOnly());
        QCOMPARE(tab->document_text(), QString::fromUtf8(data).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!tab->is_unsaved());
        // The slices must not be undo steps: otherwise Undo in a newly opened file would take the
        // user's text away piece by piece.
        QVERIFY(!tab->document()->isUndoAvailable());
        tab->insertPlainText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        QVERIFY(tab->document()->isUndoAvailable());
        tab->save_error.clear();
        QVERIFY(tab->save());
        // The tab writes line feeds alone, so each carriage return of the original is gone, and
        // the typed "x" adds one byte.
        QCOMPARE(read_file(tab->file).size(), data.size() - data.count('\r') + 1);
    }

    // A line far too long to lay out at once is held in pieces; the file never sees them.
    void a_very_long_line_is_saved_as_one_line_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("read at once") << 120000;
        QTest::newRow("read in slices") << 600000;
    }

    void a_very_long_line_is_saved_as_one_line()
    {
        QFETCH(int, length);
        const QByteArray data = "head\n" + long_line_bytes(length) + "\ntail\n";
        auto tab = open(QStringLiteral("long.txt"), data);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        // More blocks than lines shows that the long line really is split. The text has four
        // lines: "head", the long one, "tail" and the empty one after the last line break.
        QVERIFY(tab->document()->blockCount() > 4);
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tab->document_text().toUtf8(), data);
        QVERIFY(!tab->is_unsaved());
        // The gutter is as wide as for four short lines: pieces take no number.
        QCOMPARE(tab->line_number_area_width(), open(QStringLiteral("four.txt"), "a\nb\nc\nd")->line_number_area_width());
        QTextCursor cursor = tab->textCursor();
        // The end is in the empty last line, so the file must come out as the original bytes with
        // "x" behind them and no line break where two pieces meet.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), data + "x");
    }

    // Keys at the seams between pieces act on the characters a user sees beside the caret.
    void keys_at_piece_breaks_edit_the_line_as_written()
    {
        // "head" and its line break take five bytes, so a place in the long line is five more as
        // an offset in `expected`. Each step below makes the same change to `expected` by plain
        // byte arithmetic and compares.
        const QByteArray line = long_line_bytes(120000);
        QByteArray expected = "head\n" + line + "\ntail";
        auto tab = open(QStringLiteral("keys.txt"), expected);
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        const int piece = tavri::LINE_PIECE_LENGTH;
        // Goes by block number, not line number: block 0 is "head", block 1 the first piece of the
        // long line, block 2 the second, and so on.
        auto caret_to = [&tab](int block, bool at_end) {
            QTextCursor cursor(tab->document()->findBlockByNumber(block));
            if (at_end)
                cursor.movePosition(QTextCursor::EndOfBlock);
            tab->setTextCursor(cursor);
        };

        caret_to(2, false);  // the start of the line's second piece
        QTest::keyClick(tab.get(), Qt::Key_Backspace);
        // The character before the second piece is the last one of the first piece, at 5 + piece -
        // 1. Removing the break instead would change nothing in the text, so the key would seem
        // dead to the user.
        expected.remove(5 + piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::column_number(tab->textCursor()), piece - 1);
        QVERIFY(tab->textCursor().atBlockStart());  // the caret keeps its row

        caret_to(3, true);  // the end of a piece in the middle of the line
        QTest::keyClick(tab.get(), Qt::Key_Delete);
        // The line has lost one character, so the third piece ends at 5 + 3 * piece - 1, and that
        // is the offset of the first character of the next piece, the one Delete has to take.
        expected.remove(5 + 3 * piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QVERIFY(tab->textCursor().atBlockEnd());

        QTextCursor middle(tab->document()->findBlockByNumber(4));
        middle.setPosition(middle.position() + 10);
        tab->setTextCursor(middle);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        // Block 4 now starts at 5 + 3 * piece - 1, where Delete took its first character, and the
        // caret stands ten characters further on.
        const int split = 5 + 3 * piece - 1 + 10;
        expected.insert(split, '\n');
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tavri::line_number(tab->textCursor().block()), 2);
        QCOMPARE(tavri::column_number(tab->textCursor()), 0);

        // Copy across pieces gives the line's characters; pasting lines into a piece splits it.
        QTextCursor selection(tab->document()->findBlockByNumber(1));
        // From offset 10, five characters into the first piece, to seven into the third. The first
        // piece is one short, so the end is 5 + (piece - 1) + piece + 7 = 2 * piece + 11, and 2 *
        // piece + 1 characters are selected, without the two breaks between them.
        selection.setPosition(selection.position() + 5);
        selection.setPosition(tab->document()->findBlockByNumber(3).position() + 7, QTextCursor::KeepAnchor);
        tab->setTextCursor(selection);
        tab->copy();
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), expected.mid(10, 2 * piece + 1));
        QApplication::clipboard()->setText(QStringLiteral("A\nB"));
        tab->paste();
        expected.replace(10, 2 * piece + 1, "A\nB");
        QCOMPARE(tab->document_text().toUtf8(), expected);
        // The pasted text brings one line break of its own, so four lines become five.
        QCOMPARE(tavri::line_count(*tab->document()), 5);

        // Undo has to put back the characters and also leave the text equal to the saved one. How
        // many steps that takes is left open, since pieces may be split again along the way.
        while (tab->document()->isUndoAvailable())
            tab->undo();
        QCOMPARE(tab->document_text().toUtf8(), "head\n" + line + "\ntail");
        QVERIFY(!tab->is_unsaved());
    }

    // Keys in a line held as pieces (here of 10 characters, for lines over 20) act as on the
    // unsplit line: no line break gained or lost, the key rules reading the line as written.
    void keys_in_long_lines_act_as_on_one_line_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("column");
        // Sixty characters in pieces of ten: breaks lie at 10, 20, 30, 40 and 50, and Down and Up
        // move by one such row.
        const QString a = word_line(60);
        const QString tail = QStringLiteral("line one\nline two\n") + a;
        // What remains when "line two", its line break and the first ten characters of the long
        // line are gone. Down goes to "line two", Shift+Down to the long line's start, and the
        // second Shift+Down to the start of its second row, place 10.
        const QString kept = QStringLiteral("line one\n") + a.mid(10);
        QTest::newRow("selection from a line start into a later row, deleted")
            << tail << "Ctrl+Home Down Shift+Down*2 Delete" << kept << 0;
        QTest::newRow("the same, typed over") << tail << "Ctrl+Home Down Shift+Down*2 Q" << QStringLiteral("line one\nQ") + a.mid(10) << 1;
        QTest::newRow("the same, cut") << tail << "Ctrl+Home Down Shift+Down*2 Ctrl+X" << kept << 0;
        QTest::newRow("the same, pasted over") << tail << "Ctrl+Home Down Shift+Down*2 Ctrl+C Ctrl+V"
                                               << tail << 10;
        // The same range with the caret at its front: Down three times reaches the second row of
        // the long line, and Shift+Up twice goes back to the start of "line two".
        QTest::newRow("the same, made backwards") << tail << "Ctrl+Home Down*3 Shift+Up*2 Delete" << kept << 0;
        QTest::newRow("first row of a long line, deleted") << QStringLiteral("x\n") + a << "Ctrl+Home Down Shift+Down Delete"
                                                           << QStringLiteral("x\n") + a.mid(10) << 0;
        QTest::newRow("a piece's end to the next line's start, deleted")
            << a + QStringLiteral("\nnext") << "Ctrl+End Home Shift+Up Delete" << a.left(50) + QStringLiteral("next")
            << 50;
        // Places 7 to 13 are selected, across the break at 10. Tab puts one step of four spaces
        // before the selection, as it does for text within one line, and the caret moves from 14
        // to 18. Treated as two lines, the second row would be indented too.
        const QString indented = a.left(7) + QStringLiteral("    ") + a.mid(7);
        QTest::newRow("tab over a selection across a break") << a << "Ctrl+Home Right*7 Shift+Right*7 Tab" << indented << 18;
        QTest::newRow("wrapped across a break")
            << a << "Ctrl+Home Right*7 Shift+Right*7 (" << a.left(7) + u'(' + a.mid(7, 7) + u')' + a.mid(14) << 15;
        QTest::newRow("quoted across a break")
            << a << "Ctrl+Home Right*7 Shift+Right*7 \"" << a.left(7) + u'"' + a.mid(7, 7) + u'"' + a.mid(14) << 15;
        QTest::newRow("quote before a digit at a break")
            << a << "Ctrl+Home Right*10 '" << a.left(10) + u'\'' + a.mid(10) << 11;
        // The head is 13 characters long with four spaces in front. Place 25 lies in the third
        // row, which has no indentation of its own, so Return has to read the start of the whole
        // line to get the four spaces.
        const QString condition = QStringLiteral("    if x == [") + a + QStringLiteral("]:");
        QTest::newRow("return at the end of an indented long line")
            << condition << "Ctrl+End Return" << condition + QStringLiteral("\n    ") << 4;
        QTest::newRow("return in a later row") << condition << "Ctrl+Home Right*25 Return"
                                               << condition.left(25) + QStringLiteral("\n    ") + condition.mid(25) << 4;
        // The opening parenthesis is in the first row and the caret in the last. Return has to
        // find it across the breaks between them and align under the character after it, which is
        // column 6 for "print(".
        const QString call = QStringLiteral("print(") + a + u')';
        QTest::newRow("return before the closing parenthesis of a long call")
            << call << "Ctrl+End Left Return" << call.left(call.size() - 1) + QStringLiteral("\n      )") << 6;
        // The four spaces cover places 8 to 11, two on either side of the break at 10. One
        // Backspace takes the whole step, from column 12 to column 8.
        const QString spaced = a.left(8) + QStringLiteral("    ") + a.mid(12);
        QTest::newRow("backspace over an indentation step across a break")
            << spaced << "Ctrl+Home Right*12 Backspace" << a.left(8) + a.mid(12) << 8;
        // The parentheses stand at 9 and 10, so the break falls exactly between them and they are
        // in different blocks. The next two rows need a key rule that looks past the end of a
        // block to see its partner.
        const QString pair = a.left(9) + QStringLiteral("()") + a.mid(11);
        QTest::newRow("backspace in a pair across a break") << pair << "Ctrl+Home Right*10 Backspace" << a.left(9) + a.mid(11) << 9;
        QTest::newRow("closing parenthesis steps over its partner across a break") << pair << "Ctrl+Home Right*10 )" << pair << 11;
        QTest::newRow("a whole long line selected and typed over")
            << a << "Ctrl+A X Return Y" << QStringLiteral("X\nY") << 1;
        // The letter is at 9 and its accent at 10, where a break would fall by length alone. Ten
        // steps to the right pass nine letters and the cluster as one, so the caret is at 11
        // before "Q" is typed.
        const QString cluster = QString(9, u'x') + QStringLiteral("e\u0301") + a;
        QTest::newRow("a grapheme cluster at a break stays whole")
            << cluster << "Ctrl+Home Right*10 Q" << cluster.left(11) + u'Q' + cluster.mid(11) << 12;
        // The two halves of the surrogate pair stand at 9 and 10. Ten steps again end at 11;
        // Delete after "Q" then takes the first character of the word line, not half of a pair.
        const QString pair_of_halves = QString(9, u'x') + QStringLiteral("\U0001F600") + a;
        QTest::newRow("a character outside the basic plane at a break")
            << pair_of_halves << "Ctrl+Home Right*10 Q Delete" << pair_of_halves.left(11) + u'Q' + pair_of_halves.mid(12) << 12;
        // From place 5, ten steps to the right must end at 15. If the break at 10 were a stop of
        // its own, the selection would end at 14.
        QTest::newRow("one stop at a break") << a << "Ctrl+Home Right*5 Shift+Right*10 Delete" << a.left(5) + a.mid(15) << 5;
        // Shift+End from place 25 has to reach the end of the line, not of its row at 30, and Home
        // has to go to the very start, where "Q" is typed.
        QTest::newRow("home and end go to the line's ends")
            << a << "Ctrl+Home Right*25 Shift+End Delete Home Q" << u'Q' + a.left(25) << 1;
        // The second word begins at 9, in the first row, and goes on in the second. From 13,
        // Ctrl+Left must reach 9, and the step to the next word ends at 18, so nine characters go:
        // the word and the space after it.
        QTest::newRow("a word across a break is one word")
            << a << "Ctrl+Home Right*13 Ctrl+Left Shift+Ctrl+Right Delete" << a.left(9) + a.mid(18) << 9;
        QTest::newRow("ctrl+backspace takes the whole word") << a << "Ctrl+Home Right*17 Ctrl+Backspace"
                                                              << a.left(9) + a.mid(17) << 9;
        QTest::newRow("ctrl+delete takes the whole word") << a << "Ctrl+Home Right*9 Ctrl+Delete" << a.left(9) + a.mid(18) << 9;
    }
    void keys_in_long_lines_act_as_on_one_line()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, column);
        auto tab = open(QStringLiteral("pieces.txt"), text.toUtf8());
        // The constructor has already loaded the file with the usual sizes. The small sizes take
        // effect when the lines are made again, hence the reload().
        tavri::set_piece_sizes(*tab->document(), {20, 10});
        tab->reload();
        // Guards the test itself: without any break between pieces every row would pass as a plain
        // line and prove nothing.
        QVERIFY(tab->document()->blockCount() > tavri::line_count(*tab->document()));
        // No break between pieces falls inside a grapheme cluster.
        for (QTextBlock block = tab->document()->firstBlock(); block.isValid(); block = block.next()) {
            if (!tavri::continues_line(block) || block.text().isEmpty() || block.previous().text().isEmpty())
                continue;
            const QString around = block.previous().text() + block.text();
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
            // Looks at the two neighbouring pieces joined together. The length of the first is
            // where the break falls, and it has to be a place where a caret may stop.
            finder.setPosition(block.previous().text().size());
            QVERIFY(finder.isAtBoundary());
        }
        press(tab.get(), keys);
        QCOMPARE(tab->document_text(), expected);
        QCOMPARE(tavri::column_number(tab->textCursor()), column);
        QCOMPARE(tavri::line_count(*tab->document()), int(expected.count(u'\n')) + 1);
        // The line number is checked against the expected text: the line breaks before the caret's
        // place there are counted, so a piece counted as a line would show.
        QCOMPARE(tavri::line_number(tab->textCursor().block()), int(expected.left(tavri::text_position(*tab->document(), tab->textCursor().position())).count(u'\n')));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), expected.toUtf8());
    }

    // A double click selects a word that runs across a break between pieces whole.
    void double_click_selects_a_word_across_a_break()
    {
        auto tab = open(QStringLiteral("click.txt"), word_line(60).toUtf8());
        tavri::set_piece_sizes(*tab->document(), {20, 10});
        tab->reload();
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        // Block 1 holds places 10 to 19, so three further is place 13, inside "k0000001". Its
        // first letter is at 9, in the block before, and must be selected as well.
        QTextCursor inside(tab->document()->findBlockByNumber(1));
        inside.setPosition(inside.position() + 3);
        // The point is taken from the caret's rectangle after the layout, so it hits the character
        // whatever the font.
        const QPoint at = tab->cursorRect(inside).center();
        QTest::mouseDClick(tab->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(tavri::selected_text(tab->textCursor()), QStringLiteral("k0000001"));
    }

    // Long seeded runs of keys go to a tab that holds its long lines as tiny pieces and to one
    // that holds every line whole; after every step both hold the same text, caret and selection.
    void pieces_edit_as_the_unsplit_line_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        // Fixed seeds make a failing run repeatable: the row name tells which seed to run again.
        // Each row makes its own choices of text, places and keys from that one generator.
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 3000;
    }
    void pieces_edit_as_the_unsplit_line()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        QRandomGenerator random(seed);
        // Words, brackets, indentation, grapheme clusters and characters outside the basic plane.
        const QStringList words = {QStringLiteral("k0000111"), QStringLiteral("if x == ["), QStringLiteral("]:"),
                                   QStringLiteral("    "), QStringLiteral("(a, b)"), QStringLiteral("\"'"),
                                   QStringLiteral("e\u0301"), QStringLiteral("\U0001F600"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                                   QStringLiteral(" "), QStringLiteral("x.y"), QStringLiteral("{}"), QStringLiteral("<>")};
        // Joins `parts` random words. With `breaks`, about one word in eight is followed by a line
        // break, so pasted text can have several lines while the starting lines stay whole.
        auto random_text = [&](int parts, bool breaks) {
            QString text;
            for (int i = 0; i < parts; ++i) {
                text += words[random.bounded(words.size())];
                if (breaks && random.bounded(8) == 0)
                    text += u'\n';
            }
            return text;
        };
        QString start;
        for (int line = 0; line < 4; ++line)
            start += random_text(random.bounded(1, 8), false) + u'\n';
        start += random_text(6, false);
        write_file(file(QStringLiteral("twin.py")), start.toUtf8());
        EditorTab whole(file(QStringLiteral("twin.py")));
        EditorTab pieces(file(QStringLiteral("twin.py")));
        // The first tab is the model: no line is longer than the largest int, so none is split.
        // The second splits lines over 8 characters into pieces of 3, so nearly any edit touches a
        // break.
        tavri::set_piece_sizes(*whole.document(), {std::numeric_limits<int>::max(), 1000});
        tavri::set_piece_sizes(*pieces.document(), {8, 3});
        pieces.reload();
        // Both tabs read the same file, so more blocks here can come only from pieces.
        QVERIFY(pieces.document()->blockCount() > whole.document()->blockCount());

        // Keys as a keyboard sends them; Qt::Key_unknown with text types the text.
        struct Key {
            int key;
            Qt::KeyboardModifiers modifiers;
            QString text;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers control = Qt::ControlModifier;
        const QList<Key> keys = {
            {Qt::Key_Return, none, QStringLiteral("\r")}, {Qt::Key_Tab, none, QStringLiteral("\t")},
            {Qt::Key_Backtab, shift, QString()}, {Qt::Key_Backspace, none, QString()},
            {Qt::Key_Delete, none, QString()}, {Qt::Key_Backspace, control, QString()},
            {Qt::Key_Delete, control, QString()}, {Qt::Key_Left, none, QString()},
            {Qt::Key_Right, none, QString()}, {Qt::Key_Left, shift, QString()},
            {Qt::Key_Right, shift, QString()}, {Qt::Key_Left, control, QString()},
            {Qt::Key_Right, control, QString()}, {Qt::Key_Left, control | shift, QString()},
            {Qt::Key_Right, control | shift, QString()}, {Qt::Key_Home, none, QString()},
            {Qt::Key_End, none, QString()}, {Qt::Key_Home, shift, QString()},
            {Qt::Key_End, shift, QString()}, {Qt::Key_A, control, QString()},
            {Qt::Key_ParenLeft, none, QStringLiteral("(")}, {Qt::Key_ParenRight, none, QStringLiteral(")")},
            {Qt::Key_BracketLeft, none, QStringLiteral("[")}, {Qt::Key_BracketRight, none, QStringLiteral("]")},
            {Qt::Key_BraceLeft, none, QStringLiteral("{")}, {Qt::Key_BraceRight, none, QStringLiteral("}")},
            {Qt::Key_Less, none, QStringLiteral("<")}, {Qt::Key_Apostrophe, none, QStringLiteral("'")},
            {Qt::Key_QuoteDbl, none, QStringLiteral("\"")}, {Qt::Key_Space, none, QStringLiteral(" ")},
            {Qt::Key_X, none, QStringLiteral("x")}, {Qt::Key_1, none, QStringLiteral("1")},
            {Qt::Key_Colon, none, QStringLiteral(":")}, {Qt::Key_unknown, none, QStringLiteral("\u0301")},
            {Qt::Key_unknown, none, QStringLiteral("\U0001F600")}, {Qt::Key_C, control, QString()},
            {Qt::Key_X, control, QString()}, {Qt::Key_V, control, QString()},
        };
        QString history;
        for (int step = 0; step < steps; ++step) {
            // Three steps in ten place the caret, the others press a key. Without the placing the
            // caret would stay near the last edit and reach few of the breaks.
            const int kind = random.bounded(10);
            QString action;
            const QString before = blocks_of(pieces);
            if (kind < 3) {
                // A caret or selection put anywhere, on either side of a break between pieces.
                const int length = whole.document_text().size();
                // One more than the length, so the place after the last character can be chosen
                // too.
                const int anchor = random.bounded(length + 1);
                // One time in four the other end is chosen on its own and gives a selection in
                // either direction; otherwise both are equal and it is a bare caret.
                const int position = random.bounded(4) == 0 ? random.bounded(length + 1) : anchor;
                // Matters only to the tab with pieces, where the place at a break has two
                // positions. Whichever is taken, the next key must act alike.
                const bool earlier = random.bounded(2) == 0;
                select_places(whole, anchor, position, false);
                select_places(pieces, anchor, position, earlier);
                action = QStringLiteral("select %1..%2%3").arg(anchor).arg(position).arg(earlier ? " (earlier)" : "");
            } else {
                const Key& key = keys[random.bounded(keys.size())];
                if (key.key == Qt::Key_V)
                    QApplication::clipboard()->setText(random_text(random.bounded(1, 6), true));
                // Both tabs share one clipboard. It is noted before the first tab gets the key and
                // put back before the second does, since a cut or copy in the first would
                // otherwise be what the second starts from.
                const QString pasted = QApplication::clipboard()->text();
                QTest::sendKeyEvent(QTest::Click, &whole, Qt::Key(key.key), key.text, key.modifiers);
                const QString copied = QApplication::clipboard()->text();
                QApplication::clipboard()->setText(pasted);
                QTest::sendKeyEvent(QTest::Click, &pieces, Qt::Key(key.key), key.text, key.modifiers);
                // Compares what each tab left on the clipboard. For a cut or copy that is the
                // selected text, which must not contain the breaks between pieces.
                QCOMPARE(QApplication::clipboard()->text(), copied);
                // The text is logged as the hex of its UTF-8 form, so a combining accent or a
                // carriage return can be read in the message.
                action = QStringLiteral("key %1 modifiers %2 text %3")
                             .arg(QKeySequence(key.key).toString())
                             .arg(int(key.modifiers))
                             .arg(key.text.toUtf8().toHex().constData());
            }
            history += action + u'\n';
            const QString expected = whole.document_text();
            // The texts go into the message in one arg() call, which fills its places in a single
            // pass, so a percent sign in one of them cannot be taken for a place. The steps are
            // cut to the last 400 characters to keep it readable.
            if (pieces.document_text() != expected || !(logical_caret(pieces) == logical_caret(whole)))
                QFAIL(qPrintable(QStringLiteral("step %1: %2\nwhole:  %3\n%4\npieces: %5\n%6\nblocks before: %8\nblocks now: %9\nsteps:\n%7")
                                     .arg(step)
                                     .arg(action, blocks_of(whole), describe(logical_caret(whole)),
                                          blocks_of(pieces), describe(logical_caret(pieces)),
                                          history.right(400), before, blocks_of(pieces))));
            QCOMPARE(tavri::line_count(*pieces.document()), tavri::line_count(*whole.document()));
        }
        // Undo and Redo bring back every text on the way. Their steps are Qt's record of the
        // edits, which a break between pieces can split or join, so they are compared at the ends.
        const QString end = whole.document_text();
        // Each tab goes back to the very start and forward to the very end on its own, however
        // many steps its history has.
        for (EditorTab* tab : {&whole, &pieces}) {
            while (tab->document()->isUndoAvailable())
                tab->undo();
            QCOMPARE(tab->document_text(), start);
            while (tab->document()->isRedoAvailable())
                tab->redo();
            QCOMPARE(tab->document_text(), end);
        }
    }

    void closing_a_loading_tab_stops_and_writes_nothing()
    {
        QByteArray data(4 * EditorTab::SYNC_LOAD_LIMIT, 'a');
        // Every 81st byte becomes a line break, which gives lines of 80 letters, so this is an
        // ordinary large file and not one very long line.
        for (qsizetype i = 80; i < data.size(); i += 81)
            data[i] = '\n';
        auto tab = open(QStringLiteral("closing.py"), data);
        QVERIFY(tab->is_loading());
        bool reached = false;
        tab->when_loaded([&reached] { reached = true; });
        // Destroys the tab in the middle of its loading. The wait after it lets the event loop
        // run, so a slice or callback still queued would get its chance to act and be noticed.
        tab.reset();
        QTest::qWait(200);
        QVERIFY(!reached);
        QCOMPARE(read_file(file(QStringLiteral("closing.py"))), data);
    }

    void another_programs_change_reloads_an_unchanged_tab_data()
    {
        QTest::addColumn<bool>("by_rename");
        QTest::newRow("rewritten in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }

    void another_programs_change_reloads_an_unchanged_tab()
    {
        QFETCH(bool, by_rename);
        auto tab = open(QStringLiteral("watched.py"), "one\ntwo\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        // Two changes, because the first proves only that the file was watched at the start. The
        // tab must still follow the path after a reload, and after a rename has put a different
        // file there.
        for (const QByteArray& text : {QByteArray("one\ntwo\nthree\n"), QByteArray("again\n")}) {
            if (by_rename) {
                // The new text is complete before the old file goes, as programs do that save by
                // replacing. For a moment the path has no file at all, which must not leave the
                // tab with its old text.
                write_file(tab->file + QStringLiteral(".new"), text);
                QFile::remove(tab->file);
                QFile::rename(tab->file + QStringLiteral(".new"), tab->file);
            } else {
                write_file(tab->file, text);
            }
            QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString::fromUtf8(text), 5000);
            QVERIFY(!tab->is_unsaved());
        }
        QVERIFY(!said.isEmpty());
        QVERIFY(said.last().first().toString().contains(QStringLiteral("reloaded")));
    }

    void another_programs_change_to_a_changed_tab_asks_once()
    {
        auto tab = open(QStringLiteral("both.py"), "mine\n");
        tab->insertPlainText(QStringLiteral("typed "));
        {
            // The script lives only in this block. When it ends, it fails the test if a second
            // question came during the waits, and it is out of the way before the scripts for
            // saving begin.
            ModalScript script({ModalScript::click(QStringLiteral("Keep my text"))});
            write_file(tab->file, "theirs\n");
            QTRY_VERIFY_WITH_TIMEOUT(script.all_answered(), 5000);
            QTest::qWait(100);
            // A second change is not asked about again.
            write_file(tab->file, "theirs, later\n");
            QTest::qWait(300);
        }
        QCOMPARE(tab->toPlainText(), QString("typed mine\n"));
        QVERIFY(tab->is_unsaved());
        // Save asks before writing over their file; Cancel keeps it.
        ModalScript::run([&] { QVERIFY(!tab->save()); }, {ModalScript::click(QStringLiteral("Cancel"))});
        QCOMPARE(read_file(tab->file), QByteArray("theirs, later\n"));
        // The same question as before, now agreed to: the other program's text is replaced by the
        // tab's, and from here on the tab and its file are equal again.
        ModalScript::run([&] { QVERIFY(tab->save()); }, {ModalScript::click(QStringLiteral("Save"))});
        QCOMPARE(read_file(tab->file), QByteArray("typed mine\n"));
        // Saved: the next change of theirs reloads the unchanged tab without a question.
        QTest::qWait(100);
        write_file(tab->file, "theirs at last\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs at last\n"), 5000);
    }

    void reload_chosen_for_a_changed_tab_takes_the_file()
    {
        auto tab = open(QStringLiteral("reload.py"), "mine\n");
        // The caret is at the start of a newly opened file, so the tab holds "typed mine" and
        // differs from its file. Otherwise it would reload without asking and the answer would be
        // left over.
        tab->insertPlainText(QStringLiteral("typed "));
        ModalScript script({ModalScript::click(QStringLiteral("Reload"))});
        write_file(tab->file, "theirs\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs\n"), 5000);
        QVERIFY(!tab->is_unsaved());
    }

    void deleted_file_keeps_the_tab_and_save_writes_it_again()
    {
        auto tab = open(QStringLiteral("deleted.py"), "kept\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        QVERIFY(QFile::remove(tab->file));
        // The status message is the sign that the tab has noticed the loss. Saving before that
        // would test only an ordinary save.
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
        QCOMPARE(tab->toPlainText(), QString("kept\n"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("kept\n"));
    }

    void empty_file_is_one_empty_line()
    {
        auto tab = open(QStringLiteral("empty.txt"), QByteArray());
        // A text document always has at least one block, so an empty file must give one line and
        // no error.
        QCOMPARE(tab->blockCount(), 1);
        QCOMPARE(tab->toPlainText(), QString());
    }

    void undecodable_file_shows_read_only_notice_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        // The bytes 0xFF and 0xFE occur in no UTF-8 text, and in the next row the two bytes of the
        // accented letter lie above the ASCII range.
        QTest::newRow("bad utf-8") << "utf-8" << QByteArray("ok \xff\xfe not utf-8\n");
        QTest::newRow("utf-8 letters in ascii") << "ascii" << QByteArray("caf\xc3\xa9\n");
        // NUL is a valid character in these encodings, yet no text file holds one.
        QTest::newRow("NUL in utf-8") << "utf-8" << QByteArray("PK\x03\x04\0\0 text\n", 12);
        // The length is given because the text contains NUL bytes, at which it would otherwise be
        // cut off. It is written in two parts because the hex escape would take the following "E"
        // as one more digit.
        QTest::newRow("NUL in latin-1") << "iso8859-1" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    }

    void undecodable_file_shows_read_only_notice()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        SKIP_UNLESS_KNOWN(encoding);
        // Set before open(), since the encoding is used while the tab loads.
        settings->setValue(QStringLiteral("Encoding"), encoding);
        auto tab = open(QStringLiteral("binary.py"), bytes);
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_undecodable());
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        QVERIFY(!tab->is_unsaved());
        QVERIFY(tab->isReadOnly());
        QVERIFY(tab->te);
        QCOMPARE(tab->te->text(), QString("Open in other program"));
        QCOMPARE(tab->te->geometry(), QRect(50, tab->font().pointSize() + 20, 200, 30));
        QVERIFY(tab->line_num->isHidden());
        // The gutter is hidden, yet the margin keeps its usual width: the line number area and
        // seven pixels.
        QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);

        tab->highlight_current_line();
        QVERIFY(tab->extraSelections().isEmpty());
        // Typing changes nothing, and saving writes nothing.
        QTest::keyClick(tab.get(), Qt::Key_ParenLeft);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        // Saving reports success although nothing is written: the tab has no changes to lose. A
        // tab that is still loading or could not read its file answers false instead.
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), bytes);
    }

    // A large binary file is told by its first block: nothing more is read or held.
    void large_binary_file_is_told_at_once()
    {
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        QFile sparse(file(QStringLiteral("zeros.bin")));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // Gives the file a size of 1 GiB without writing its content; it reads back as zeros.
        // Reading and decoding it all would hardly fit in the two seconds allowed below.
        QVERIFY(sparse.resize(qint64(1) << 30));
        sparse.close();
        QElapsedTimer clock;
        clock.start();
        EditorTab tab(file(QStringLiteral("zeros.bin")));
        QTRY_VERIFY_WITH_TIMEOUT(tab.is_undecodable(), 2000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(tab.isReadOnly());
        QVERIFY(!tab.is_unsaved());
        // Text in UTF-16 holds NUL bytes: it still loads.
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-16-le"));
        // Each letter is followed by a zero byte, so the rule that a NUL means a binary file has
        // to look at characters here and not at bytes. The length of 6 keeps those zeros in the
        // data.
        auto wide = open(QStringLiteral("wide.txt"), QByteArray("h\0i\0\n\0", 6));
        QTRY_VERIFY(!wide->is_loading());
        QCOMPARE(wide->toPlainText(), QStringLiteral("hi\n"));
    }

    void unreadable_file_gives_load_error_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("vanished") << "vanished";
        QTest::newRow("folder") << "folder";
        QTest::newRow("unknown encoding") << "encoding";
    }

    void unreadable_file_gives_load_error()
    {
        QFETCH(QString, case_name);
        const QString path = file(QStringLiteral("target.py"));
        // A folder in the file's place exists but cannot be read as a file. For "vanished" nothing
        // is made at all, so the path does not exist.
        if (case_name == "folder")
            QDir().mkpath(path);
        if (case_name == "encoding") {
            write_file(path, "x = 1\n");
            // The file itself is good here; the failure comes from the encoding's name alone,
            // which the message must contain along with the path.
            settings->setValue(QStringLiteral("Encoding"), QStringLiteral("no-such-encoding"));
        }
        EditorTab tab(path);
        QVERIFY2(tab.load_error.contains(path), qPrintable(tab.load_error));
        if (case_name == "encoding")
            QVERIFY(tab.load_error.contains("no-such-encoding"));
        QCOMPARE(tab.toPlainText(), QString());
        QVERIFY(tab.isReadOnly());
        // A tab that never read its file must not write over it.
        QVERIFY(!tab.save());
        if (case_name == "encoding")
            QCOMPARE(read_file(path), QByteArray("x = 1\n"));
        else if (case_name == "vanished")
            QVERIFY(!QFileInfo::exists(path));
    }

    void saves_line_feeds_and_every_character_as_it_is_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<bool>("edited");
        const QList<QPair<const char*, QByteArray>> characters = {
            {"no-break space", "\xc2\xa0"}, {"line separator", "\xe2\x80\xa8"}, {"tab", "\t"}};
        for (const auto& [name, bytes] : characters) {
            QTest::addRow("%s, untouched", name) << bytes << false;
            QTest::addRow("%s, next to an edit", name) << bytes << true;
        }
    }
    void saves_line_feeds_and_every_character_as_it_is()
    {
        QFETCH(QByteArray, character);
        QFETCH(bool, edited);
        // toPlainText() would give a no-break space back as a space and a line separator as a line
        // break, so a save built on it would change these characters without any edit.
        const QByteArray line = "s = \"a" + character + "b\"";
        auto tab = open(QStringLiteral("crlf.py"), "a = 1\r\n" + line + "\r\n");
        QVERIFY(!tab->is_unsaved());
        if (edited) {
            QTextCursor cursor = tab->textCursor();
            cursor.movePosition(QTextCursor::End);
            // Typed into the empty last line. It carries a no-break space itself, so the character
            // is checked both as loaded and as inserted.
            cursor.insertText(QStringLiteral("c\u00a0= 3"));
            QVERIFY(tab->is_unsaved());
        }
        QVERIFY(tab->save());
        QVERIFY(tab->save_error.isEmpty());
        // The carriage returns are dropped even when nothing was edited: "a = 1\r\n" is written as
        // "a = 1\n", while the character inside the line keeps its bytes.
        QCOMPARE(read_file(tab->file), "a = 1\n" + line + "\n" + (edited ? QByteArray("c\xc2\xa0= 3") : QByteArray()));
        QVERIFY(!tab->is_unsaved());
    }

    void a_character_the_editor_cannot_keep_is_never_written_without_consent()
    {
        // A paragraph separator inside a line becomes a line break in the editor.
        const QByteArray original = "s = \"a\xe2\x80\xa9" "b\"\n";
        // Declared outside the block because the tab must live on after the script that answers
        // the notice has ended.
        std::unique_ptr<EditorTab> tab;
        {
            ModalScript told({[](QWidget* box) { static_cast<QDialog*>(box)->accept(); }});
            tab = open(QStringLiteral("sep.py"), original);
            QVERIFY(told.all_answered());
        }
        // The tab remembers what was changed while loading, and that is why the save below asks
        // although the user has edited nothing.
        QVERIFY(tab->altered_on_load().contains("U+2029"));
        {
            // Cancel must leave the bytes with the separator in place; a file written before the
            // question was answered would show at the comparison.
            ModalScript refuse({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click(); }});
            QVERIFY(!tab->save());
            QVERIFY(refuse.all_answered());
            QCOMPARE(read_file(tab->file), original);
        }
        ModalScript agree({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Save)->click(); }});
        QVERIFY(tab->save());
        QVERIFY(agree.all_answered());
        QCOMPARE(read_file(tab->file), QByteArray("s = \"a\nb\"\n"));
    }

    void save_stops_the_autosave_timer()
    {
        auto tab = open(QStringLiteral("timer.py"), "x");
        // The tab has no changes, yet the save must still end a wait that is already running, or a
        // second write would follow a second later.
        tab->autosave_timer->start(1000);
        QVERIFY(tab->save());
        QVERIFY(!tab->autosave_timer->isActive());
    }

    void saves_in_the_encoding_of_the_moment()
    {
        auto tab = open(QStringLiteral("enc.txt"), "caf\xc3\xa9\n");
        // Changed after the tab was opened, so the text was read as UTF-8 and is written as
        // UTF-16. The encoding belongs to the setting and is not remembered by the tab.
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-16"));
        QVERIFY2(tab->save(), qPrintable(tab->save_error));
        const auto expected = tavri::encode_text(QStringLiteral("caf\u00e9\n"), QStringLiteral("utf-16"));
        QVERIFY(expected);
        QCOMPARE(read_file(tab->file), *expected);
        QVERIFY(read_file(tab->file) != QByteArray("caf\xc3\xa9\n"));
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("added");
        // A lone surrogate has no UTF-8 form.
        QTest::newRow("utf-8") << "utf-8" << QString(QChar(0xD800));
        QTest::newRow("ascii") << "ascii" << QString("caf\u00e9");
        QTest::newRow("iso8859-1") << "iso8859-1" << QString("\u20ac");
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, added);
        SKIP_UNLESS_KNOWN(encoding);
        settings->setValue(QStringLiteral("Encoding"), encoding);
        const QByteArray original("keep me\n");
        auto tab = open(QStringLiteral("keep.txt"), original);
        QTextCursor cursor = tab->textCursor();
        cursor.insertText(added);
        // No script answers here, and save() still returns: the message box it opens does not
        // block. That is why the box can be looked for as a child of the tab afterwards.
        QVERIFY(!tab->save());
        QVERIFY2(tab->save_error.contains(tab->file), qPrintable(tab->save_error));
        QCOMPARE(read_file(tab->file), original);
        QVERIFY(tab->is_unsaved());
        auto* box = tab->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), tab->save_error);
        // A second failure reuses the box rather than stacking another.
        QVERIFY(!tab->save());
        QCOMPARE(tab->findChildren<QMessageBox*>().size(), 1);
        // Hidden files are listed as well, so a temporary file left behind by the failed write
        // would be found.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.txt"}));
    }

    void unwritable_path_reports_and_keeps_the_tab_unsaved()
    {
        auto tab = open(QStringLiteral("gone.txt"), "old");
        QFile::remove(tab->file);
        // A folder with another inside now stands at the file's path, so no file can be written or
        // moved there. The inner folder also shows below that the save did not clear the way by
        // deleting.
        QDir().mkpath(tab->file + QStringLiteral("/inside"));
        tab->insertPlainText(QStringLiteral("new "));
        QVERIFY(!tab->save());
        QVERIFY(tab->save_error.contains(tab->file));
        QVERIFY(QFileInfo(tab->file + QStringLiteral("/inside")).isDir());
        QVERIFY(tab->is_unsaved());
        // Once the path is free again the same tab saves normally.
        QDir(tab->file).removeRecursively();
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("new old"));
        // A success has to clear the message of the failure before it.
        QVERIFY(tab->save_error.isEmpty());
    }

    void gutter_width_follows_the_digits()
    {
        // 98 line breaks make 99 lines, as the empty line after the last break counts too. One
        // more line break brings the third digit.
        auto tab = shown_tab(QString("x\n").repeated(98));
        QCOMPARE(tab->blockCount(), 99);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
        // The width leaves room for the digits and three more, with a floor of 45. With a "9" of 8
        // pixels two digits take 5 + 9 * 5 = 50 and three take 59; with one of 6 pixels two digits
        // would give 40, so 45 holds.
        const int two_digits = std::max(45, 5 + (nine + 1) * 5);
        const int three_digits = std::max(45, 5 + (nine + 1) * 6);
        QCOMPARE(tab->line_number_area_width(), two_digits);
        QCOMPARE(left_margin(*tab), two_digits + 7);
        QCOMPARE(tab->line_num->width(), two_digits);

        QTextCursor cursor = tab->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n"));
        QCOMPARE(tab->blockCount(), 100);
        // The margin follows the block count at once; the gutter follows at the resize that
        // the narrower viewport itself brings.
        QCOMPARE(left_margin(*tab), three_digits + 7);
        QCOMPARE(tab->line_num->width(), three_digits);
        tab->resize(520, 300);
        QCOMPARE(tab->line_num->width(), three_digits);
        QCOMPARE(tab->line_num->geometry().topLeft(), tab->contentsRect().topLeft());
        QCOMPARE(tab->line_num->height(), tab->contentsRect().height());
        // The gutter paints on its own without trouble.
        QVERIFY(!tab->line_num->grab().isNull());
    }

    // Settings' font size typed as 400 and then 9: the text and the numbers come back at once,
    // not behind the margin made for 400 points until the caret moves.
    void a_font_change_lays_out_the_gutter_and_the_text()
    {
        auto tab = shown_tab(QString("x = 1\n").repeated(120));
        // The large size first, then the small one: the second round shows that the margin shrinks
        // again as well as grows.
        for (const int size : {400, 9}) {
            QFont font = tab->font();
            font.setPointSize(size);
            tab->setFont(font);
            QCoreApplication::processEvents();
            QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);
            QCOMPARE(tab->line_num->width(), tab->line_number_area_width());
        }
        // The window is 500 wide, so the text must have most of it back; with the margin of the
        // large font it would not.
        QVERIFY(tab->viewport()->width() > 300);
        QVERIFY(tab->line_num->isVisible());
    }

    // Keys typed while a large file loads wait for its text and then go in as typed, with a
    // Save asked for between them; the status line says so at the first key.
    void keys_typed_while_loading_go_in_once_the_text_is_in()
    {
        // Twice as much as in the other large test, so that loading still goes on while all the
        // keys and the save below are given.
        QByteArray data;
        for (int line = 0; data.size() <= 16 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + "\n";
        auto tab = open(QStringLiteral("ahead.py"), data);
        tab->show();
        QVERIFY(tab->is_loading());
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        // Looking around in what has come in acts at once (a read-only editor scrolls).
        QTRY_VERIFY(tab->blockCount() > 100);
        QTest::keyClick(tab.get(), Qt::Key_PageDown);
        QVERIFY(tab->verticalScrollBar()->value() > 0);
        QCOMPARE(said.size(), 0);
        // Tab too waits, instead of moving the focus as in a read-only editor.
        type(tab.get(), "ab\t");
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().first().toString().contains("still loading"));
        // The answer is false because nothing is written yet, but the request keeps its place in
        // the queue: the file must later hold the keys typed before it and not the "c" typed after
        // it.
        QVERIFY(!tab->save());
        // Once a key waits, the keys after it wait too, so End is taken after the save.
        QTest::keyClick(tab.get(), Qt::Key_End);
        type(tab.get(), "c");
        QCOMPARE(said.size(), 1);
        QVERIFY(tab->is_loading());
        QCOMPARE(read_file(tab->file), data);

        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QList<QByteArray> lines = data.split('\n');
        const QByteArray saved = read_file(tab->file);
        QList<QByteArray> saved_lines = saved.split('\n');
        // At the caret, which stays at the start while a file loads.
        QVERIFY2(QRegularExpression("^ab +line 0$").match(QString::fromUtf8(saved_lines.value(0))).hasMatch(),
                 saved_lines.value(0).constData());
        // The first line has been checked on its own, so it is put back to the original and the
        // rest can be compared in one go.
        saved_lines[0] = lines[0];
        QCOMPARE(saved_lines, lines);
        // End was taken after the save and went to the end of the first line, so the document has
        // "c" there and the file does not. This one character is also why the tab counts as
        // unsaved.
        QCOMPARE(tab->document_text().section(u'\n', 0, 0).toUtf8(), saved.split('\n').value(0) + "c");
        QVERIFY(tab->is_unsaved());
    }

    void gutter_width_formula_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("digits");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("9") << 9 << 1;
        QTest::newRow("10") << 10 << 2;
        QTest::newRow("1000") << 1000 << 4;
    }

    void gutter_width_formula()
    {
        QFETCH(int, lines);
        QFETCH(int, digits);
        // One break fewer than lines, because the text after the last break is a line too. For one
        // line the file is empty.
        auto tab = open(QStringLiteral("n.txt"), QByteArray("x\n").repeated(lines - 1));
        QCOMPARE(tab->blockCount(), lines);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
        // Follows the number of digits and not of lines: 1 and 9 lines give the same width, and
        // 1000 lines give room for 4 + 3 digits.
        QCOMPARE(tab->line_number_area_width(), std::max(45, 5 + (nine + 1) * (digits + 3)));
    }

    void current_line_tint()
    {
        auto tab = open(QStringLiteral("tint.txt"), "one\ntwo");
        QPalette palette = tab->palette();
        palette.setColor(QPalette::Window, QColor(240, 240, 240));
        tab->setPalette(palette);
        QTextCursor cursor = tab->textCursor();
        cursor.setPosition(1);
        // The anchor is in the first line and the caret at 6, in the second. The tint must follow
        // the caret, and its own cursor has no selection, so it does not cover both lines.
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        tab->highlight_current_line();
        const auto selections = tab->extraSelections();
        QCOMPARE(selections.size(), 1);
        // Each part of the window colour is made darker by 10, from 240 to 230.
        QCOMPARE(selections[0].format.background().color(), QColor(230, 230, 230));
        QVERIFY(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
        QVERIFY(!selections[0].cursor.hasSelection());
        QCOMPARE(selections[0].cursor.position(), 6);

        palette.setColor(QPalette::Window, QColor(5, 100, 9));
        tab->setPalette(palette);
        tab->highlight_current_line();
        // Parts below 10 stop at 0 instead of going negative: 5, 100 and 9 become 0, 90 and 0.
        QCOMPARE(tab->extraSelections()[0].format.background().color(), QColor(0, 90, 0));
    }

    void word_under_caret_and_completion_insert()
    {
        auto tab = open(QStringLiteral("w.py"), "x = pri + 1");
        place(*tab, "x = pr|i + 1");
        QCOMPARE(tab->cursor_word(), QString("pri"));
        // The caret is inside the word, and the letter after it must go too. Replacing only what
        // stands before the caret would give "printi".
        tab->insert_completion(QStringLiteral("print"));
        QCOMPARE(marked(*tab), QString("x = print| + 1"));
        place(*tab, "x = |");
        QCOMPARE(tab->cursor_word(), QString());
        tab->insert_completion(QStringLiteral("len"));
        QCOMPARE(marked(*tab), QString("x = len|"));
    }

    void keys_through_real_events_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::newRow("paren pair then step over") << "|" << "()" << "()|";
        // A closing bracket steps over its partner only with the caret directly between the two.
        // After the "a" it is typed, so a second one appears.
        QTest::newRow("filled pair types the closing") << "|" << "(a)" << "(a)|)";
        QTest::newRow("bracket wraps selection") << "^word|" << "[" << "[word|]";
        QTest::newRow("less alone") << "|" << "<" << "<|";
        // A quote is paired at the end of the text, but in the next row a letter follows the caret
        // and only one is typed, as the user is probably quoting that text.
        QTest::newRow("quote at end pairs") << "x = |" << "'" << "x = '|'";
        QTest::newRow("quote before letter") << "|x" << "\"" << "\"|x";
        QTest::newRow("backspace pair") << "(|)" << "\b" << "|";
        // Eight spaces become four: one key takes a whole step of the tab size.
        QTest::newRow("backspace step") << "        |" << "\b" << "    |";
        QTest::newRow("backspace at start") << "|)" << "\b" << "|)";
        QTest::newRow("tab indents lines") << "^a\nb|" << "\t" << "    a\n    b|";
        // The line inside gets the old four spaces and one step more, and the closing bracket goes
        // to a line of its own at the old indentation, with the caret in front of it.
        QTest::newRow("return indented bracket") << "    f(|)" << "\n" << "    f(\n        \n    |)";
        QTest::newRow("return aligns after paren") << "print(a, |)" << "\n" << "print(a, \n      |)";
        // The step to the right starts from a selection, so it ends at the selection's right end:
        // here at 3, behind the "a". In the next row the right end is the caret itself, so it
        // stays between the parentheses.
        QTest::newRow("brace steps over giving up selection") << "{|}a^" << "}" << "{}a|";
        QTest::newRow("paren step with selection before") << "^x(|)" << ")" << "x(|)";
        QTest::newRow("undo takes the whole pair") << "|" << "(" << "(|)";
    }

    void keys_through_real_events()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        auto tab = open(QStringLiteral("keys.py"), QByteArray());
        place(*tab, before);
        type(tab.get(), keys);
        QCOMPARE(marked(*tab), after);
        // One row goes further: the opening and the closing parenthesis must be a single undo
        // step, so one undo empties the text.
        if (QByteArray(QTest::currentDataTag()) == "undo takes the whole pair") {
            tab->undo();
            QCOMPARE(tab->toPlainText(), QString());
        }
    }

    void tab_size_is_read_at_each_key()
    {
        auto tab = open(QStringLiteral("size.py"), QByteArray());
        type(tab.get(), "\t");
        // Changed between two keys on the same tab: four spaces come from the first and two from
        // the second, six in all.
        settings->setValue(QStringLiteral("Tab size"), 2);
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("      |"));
    }

    void modifiers_do_not_change_the_rules()
    {
        auto tab = open(QStringLiteral("mods.py"), QByteArray());
        place(*tab, "f(|)");
        QTest::keyClick(tab.get(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(marked(*tab), QString("f(\n    \n|)"));
        place(*tab, "(|)");
        // Ctrl+Backspace usually deletes a word, but between two brackets the pair rule comes
        // first and both go.
        QTest::keyClick(tab.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(marked(*tab), QString("|"));
    }

    void tab_words_of_the_highlighter_indent_after_return()
    {
        auto tab = open(QStringLiteral("words.py"), QByteArray());
        tab->set_highlighter(words_highlighter());
        QCOMPARE(tab->highlighter->tab_words, QStringList({"def", "if", "else"}));
        // The line is indented by four and begins with "def", one of the tab words, so the new
        // line gets eight. Without such words it would keep the four.
        place(*tab, "    def f():|");
        type(tab.get(), "\n");
        QCOMPARE(marked(*tab), QString("    def f():\n        |"));
    }

    void set_highlighter_builds_completer()
    {
        auto tab = open(QStringLiteral("c.py"), QByteArray());
        auto* first = words_highlighter();
        tab->set_highlighter(first);
        QCOMPARE(first->formatter()->attached_document(), tab->document());
        QVERIFY(tab->completer);
        QCOMPARE(tab->completer->widget(), tab.get());
        QCOMPARE(tab->completer->caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(tab->completer->completionModel()->rowCount(), 4);

        // A highlighter without words keeps the completer; the old highlighter is released.
        QPointer<Highlighter> old = first;
        // Guarded pointers turn null when their object is deleted, so they can tell a released
        // object from one that is merely no longer used.
        QPointer<QCompleter> completer = tab->completer;
        const QString plain = file(QStringLiteral("plain.hl"));
        // This rule sets a colour only and gives no tab or completion words.
        write_file(plain, "\\d+ = {\"foreground\": [1, 2, 3]};");
        tab->set_highlighter(new Highlighter(plain));
        QVERIFY(!old);
        QCOMPARE(tab->completer, completer.data());
        QCOMPARE(tab->highlighter->formatter()->attached_document(), tab->document());
    }

    void completion_popup_and_tab_acceptance()
    {
        auto tab = shown_tab();
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "x = pr");
        QAbstractItemView* popup = tab->completer->popup();
        QVERIFY(popup->isVisible());
        QCOMPARE(tab->completer->completionPrefix(), QString("pr"));
        // "print", "property" and "Print" fit, as case is ignored; "pass" does not. They are
        // offered in the order of the rule file and not sorted.
        QCOMPARE(tab->completer->completionCount(), 3);
        QCOMPARE(tab->completer->completionModel()->index(0, 0).data().toString(), QString("print"));
        QCOMPARE(tab->completer->completionModel()->index(1, 0).data().toString(), QString("property"));
        QCOMPARE(tab->completer->completionModel()->index(2, 0).data().toString(), QString("Print"));
        QCOMPARE(popup->width(), 200);

        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("x = print|"));
        QVERIFY(!popup->isVisible());

        // A full word is not completed again: Tab indents. A space closes the popup.
        type(tab.get(), " ");
        QVERIFY(!popup->isVisible());
        // "P" fits all four words, and the first of them, "print", is the one Tab would take now.
        type(tab.get(), "P");
        QVERIFY(popup->isVisible());
        QCOMPARE(tab->completer->currentCompletion(), QString("print"));
        // The word is now complete as typed, so Tab must neither replace "Print" with "print",
        // which fits when case is ignored, nor wait for a choice. It adds four spaces.
        type(tab.get(), "rint\t");
        QCOMPARE(marked(*tab), QString("x = print Print    |"));
    }

    void completion_switch_off()
    {
        settings->setValue(QStringLiteral("Completer"), 0);
        auto tab = shown_tab();
        // The completer is still built with the setting off; it is only the popup that stays
        // closed. Tab then adds a full step of four behind "pr" and does not stop at column 4.
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "pr");
        QVERIFY(!tab->completer->popup()->isVisible());
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("pr    |"));
    }

    void text_drop_inserts_text()
    {
        auto tab = shown_tab(QStringLiteral("ab"));
        auto* data = new QMimeData;
        data->setText(QStringLiteral("XY"));
        // The drop point is taken from the caret, so the text must land before "ab" whatever the
        // font.
        const QPointF point = tab->cursorRect(tab->textCursor()).center();  // caret at the start
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &drop);
        QCOMPARE(tab->toPlainText(), QString("XYab"));
        // The events only point to the mime data and do not own it, so it is deleted here, after
        // both have been handled.
        delete data;
    }

    void url_drop_opens_the_file_in_the_main_window()
    {
        IdeWindow ide;
        write_file(file(QStringLiteral("source.txt")), "ab");
        // The tab is made by the main window, which is what lets it pass dropped files on; one
        // made by open() alone refuses them, as the next test shows.
        ide.add_tab(file(QStringLiteral("source.txt")));
        EditorTab* tab = ide.current_editor();
        QVERIFY(tab);
        // Shown in a window of its own, the tab still hands dropped files to the main window.
        ide.new_window(0);
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        QVERIFY(drop_a_file_on(tab));
        QCOMPARE(tab->toPlainText(), QString("ab"));
        QVERIFY(ide.current_editor());
        // Tab 0 has left for its own window, so the main window's current editor can only be the
        // new tab for the dropped file.
        QCOMPARE(ide.current_editor()->file, file(QStringLiteral("dropped.txt")));
        QCOMPARE(ide.current_editor()->toPlainText(), QString("dropped text"));
    }

    void url_drop_on_a_tab_without_opener_is_refused()
    {
        IdeWindow ide;
        auto tab = shown_tab(QStringLiteral("ab"));
        // A main window exists but has not made this tab, so the drag must be refused at once, and
        // the path must not be inserted as text either.
        QVERIFY(!drop_a_file_on(tab.get()));
        QCOMPARE(tab->toPlainText(), QString("ab"));
        QVERIFY(!ide.current_editor());
    }

    void other_drags_are_ignored()
    {
        auto tab = shown_tab();
        QMimeData data;
        // Neither text nor a file, so the drag is refused on entering and no drop would follow.
        data.setData(QStringLiteral("application/x-unknown"), "x");
        QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

TAVRI_TEST_MAIN(TestEditorTab)
#include "test_editortab.moc"
