/*
 * Runs the highlighter against rule files, plain documents, editors and a whole window, and
 * compares the colour ranges stored in each line's layout with expected text. Expected ranges are
 * either written out by hand or worked out with line_formats from a second reading of the same
 * rule file. What triggers the formatting differs by case: a paint, an edit, an idle event loop,
 * or the attachment inherited from QSyntaxHighlighter. Editors are built hidden, so a test can
 * attach its highlighter first and count what the first paint does. The cases rely on the
 * configuration folder prepared before the first of them.
 */
#include "defaults.h"
#include "highlighter.h"
#include "languageregistry.h"
#include "lazyformatter.h"
#include "rulefile.h"
#include "startup.h"
#include "tavritest.h"
#include "workspace_support.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

using namespace tavri;

namespace {

// "covered text=#rrggbb" for each format range of the line.
QStringList describe(const QString& line, const QList<QTextLayout::FormatRange>& ranges)
{
    QStringList out;
    // The ranges keep the order they are given in, and text without a range leaves no entry. For
    // "self.x = 0x1F", a range of start 0 and length 4 in (195, 15, 195) becomes "self=#c30fc3".
    for (const auto& r : ranges)
        out << line.mid(r.start, r.length) + "=" + r.format.foreground().color().name();
    return out;
}

// Reads what the painter will use, the extra formats in the block's layout, and computes nothing
// itself. An empty list can mean a line not yet visited or a line left plain, so tests that care
// about the difference ask is_formatted as well.
QStringList shown_formats(const QTextBlock& block)
{
    return describe(block.text(), block.layout()->formats());
}

QString python_line(int n)
{
    switch (n % 5) {
    case 0: return QStringLiteral("def function_%1(self, value=%1):").arg(n);
    case 1: return QStringLiteral("    text = \"# not a comment %1\" + str(value)  # comment").arg(n);
    case 2: return QStringLiteral("    if value > 0x%1:").arg(n, 0, 16);
    case 3: return QStringLiteral("        return self.__class__(value)");
    default: return QStringLiteral("    print(f'{value}', None)");
    }
}

// Python code of exactly `length` characters on one line.
QString long_python_line(int length)
{
    QString line;
    // Whole phrases are added until the length is reached or passed, then the surplus is cut, so
    // the line may end in the middle of a word. Tests at the limit depend on the exact length.
    while (line.size() < length)
        line += QStringLiteral("value = print(self, 0x1F, 'text', None) and ");
    line.truncate(length);
    return line;
}

// There is no line break after the last line, so the number of blocks in the document equals
// `lines`; block counts in the tests rest on that.
QString python_text(int lines)
{
    QStringList all;
    for (int n = 0; n < lines; ++n)
        all << python_line(n);
    return all.join('\n');
}

// An editor the size of a small window, shown and painted once.
std::unique_ptr<QPlainTextEdit> shown_editor(const QString& text)
{
    auto edit = std::make_unique<QPlainTextEdit>();
    // Without wrapping each block takes one row, so the window's height bounds how many lines a
    // paint can reach, even when a line is very long.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->resize(500, 300);
    edit->setPlainText(text);
    return edit;
}

// Called once the highlighter is attached, so that the first paint already goes through it.
void show_and_paint(QPlainTextEdit& edit)
{
    edit.show();
    // A failed QVERIFY returns from this helper only: the case is marked as failed, but its next
    // statements still run.
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // repaint() paints before it returns, unlike update(), which only queues a paint; the events
    // left over are handled after it.
    edit.viewport()->repaint();
    QCoreApplication::processEvents();
}

}  // namespace

class TestHighlighter : public QObject {
    Q_OBJECT

    QString rules(const QString& name) const { return CONFIG_PATH() + "/highlights/" + name; }
    // A reading separate from the highlighter's own, so that the expected ranges do not come from
    // the object under test.
    RuleSet python_rules() const { return read_rule_file(rules("python.hl")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(prepare_config_folder(CONFIG_PATH()).isEmpty());
    }

    // Each row holds a rule file, one line of text and the coloured ranges in order of position.
    // Text that should stay plain is simply absent from the list, and an extra range fails the row
    // just as a missing one does.
    void default_files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("formats");
        // The # inside the quotes still greys the rest of the line as a comment, but the string's
        // green wins over the quoted part, which leaves " + t" in grey.
        QTest::newRow("python string holding #")
            << "python.hl" << "s = \"a#b\" + t" << QStringList({"\"a#b\"=#00f000", " + t=#7f7f7f"});
        // The blue rule covers "def foo" and the keyword's orange wins over "def", so the blue
        // range that remains starts with the space.
        QTest::newRow("python function head")
            << "python.hl" << "def foo(x):" << QStringList({"def=#ff7f00", " foo=#50a0ff"});
        // The same two rules as for def; the name must count as word characters although it is not
        // ASCII.
        QTest::newRow("python class with a Cyrillic name")
            << "python.hl" << "class Ёлка:" << QStringList({"class=#ff7f00", " Ёлка=#50a0ff"});
        // The indentation belongs to the coloured range, which ends before the bracket.
        QTest::newRow("python decorator") << "python.hl" << "  @app.route(x)" << QStringList({"  @app.route=#7fff7f"});
        QTest::newRow("python self and hex")
            << "python.hl" << "self.x = 0x1F" << QStringList({"self=#c30fc3", "0x1F=#14aab4"});
        // Both names have the double underscores, but __name__ is also a builtin and takes that
        // colour; __x__ shows the colour it would have had otherwise.
        QTest::newRow("python builtin beats dunder")
            << "python.hl" << "print(__name__, __x__)"
            << QStringList({"print=#8888c6", "__name__=#8888c6", "__x__=#ff00ff"});
        // Just one prefix letter joins the string: the r stays plain and the range starts at b.
        QTest::newRow("python prefixed string") << "python.hl" << "rb'x'" << QStringList({"b'x'=#00f000"});
        // A string is coloured as a key when the colon follows its closing quote directly, as for
        // "b". The space after "a" makes that one an ordinary green string.
        QTest::newRow("json key and string")
            << "json.hl" << "{\"a\" : 1, \"b\": true}"
            << QStringList({"\"a\"=#00f000", "1=#1eb4d2", "\"b\"=#f000f0", "true=#ff7f00"});
        QTest::newRow("json escaped quote") << "json.hl" << "[\"x\\\"y\"]" << QStringList({"\"x\\\"y\"=#00f000"});
        // In $data the sign alone is coloured and the word is left plain, while $foo is coloured
        // whole.
        QTest::newRow("php variable named by a completion word")
            << "php.hl" << "$data = $foo;" << QStringList({"$=#f07f00", "$foo=#f07f00"});
        QTest::newRow("php markers")
            << "php.hl" << "<?php echo \"x\"; ?>" << QStringList({"<?php=#f00000", "\"x\"=#00f000", "?>=#f00000"});
        // The equals sign is part of the tag's range, so the first entry is the text "<a href="
        // followed by "=#f0f000".
        QTest::newRow("html tag with value")
            << "html.hl" << "<a href=\"x\">" << QStringList({"<a href==#f0f000", "\"x\"=#00f000", ">=#f0f000"});
    }
    void default_files()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(QStringList, formats);
        auto edit = shown_editor(line);
        // Passing the document attaches the formatter at construction; the paint that follows does
        // the formatting.
        auto* highlighter = new Highlighter(rules(file), edit->document());
        QVERIFY(highlighter->problems.isEmpty());
        show_and_paint(*edit);
        QCOMPARE(shown_formats(edit->document()->firstBlock()), formats);
        // Colours live in the layout, not in the text, so showing a file must neither mark it as
        // changed nor give the user something to undo.
        QVERIFY(!edit->document()->isModified());
        QVERIFY(!edit->document()->isUndoAvailable());
    }

    void only_shown_and_changed_lines_are_formatted()
    {
        const RuleSet set = python_rules();
        auto edit = shown_editor(python_text(20000));
        QTextDocument* document = edit->document();
        // Built without a document, so that attaching is a step of its own and can be shown to
        // format nothing by itself.
        Highlighter highlighter(rules("python.hl"));
        LazyFormatter* formatter = highlighter.formatter();
        formatter->attach(document);
        QCOMPARE(formatter->attached_document(), document);
        QVERIFY(!highlighter.document());  // QSyntaxHighlighter's own machinery stays idle
        QCOMPARE(highlighter.blocks_highlighted(), 0);
        show_and_paint(*edit);

        // The first screen is formatted as the rules say; the rest waits.
        const qint64 first_screen = highlighter.blocks_highlighted();
        // The bounds are loose because the number of rows in 300 pixels depends on the font; 60 is
        // still far below the 20000 lines of the document.
        QVERIFY2(first_screen > 5 && first_screen < 60, qPrintable(QString::number(first_screen)));
        // Eight lines take in all five kinds that python_line makes.
        for (int n = 0; n < 8; ++n) {
            const QTextBlock block = document->findBlockByNumber(n);
            QVERIFY(formatter->is_formatted(block));
            QCOMPARE(shown_formats(block), describe(block.text(), line_formats(set.mapping, block.text())));
        }
        QVERIFY(!formatter->is_formatted(document->findBlockByNumber(10000)));

        // Typing into a line that is not shown formats that line alone, at once.
        QTextBlock middle = document->findBlockByNumber(10001);
        QTextCursor cursor(middle);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(" # x");
        QCOMPARE(highlighter.blocks_highlighted(), first_screen + 1);
        QCOMPARE(shown_formats(middle), describe(middle.text(), line_formats(set.mapping, middle.text())));
        // The line is of kind 1 and already ends in a comment, so the new text extends that range
        // instead of starting one; hence only the end of the last entry is compared.
        QVERIFY(shown_formats(middle).last().endsWith("# x=#7f7f7f"));
        QVERIFY(!formatter->is_formatted(middle.next()));

        // A new line break formats both halves.
        cursor.setPosition(middle.position() + 4);
        cursor.insertText("\n");
        QCOMPARE(highlighter.blocks_highlighted(), first_screen + 3);
        QVERIFY(formatter->is_formatted(middle.next()));

        // Lines scrolled into view are formatted before they are painted.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
        edit->viewport()->repaint();
        const QTextBlock last = document->lastBlock();
        QVERIFY(formatter->is_formatted(last));
        QVERIFY(formatter->is_formatted(last.previous().previous()));
        QCOMPARE(shown_formats(last), describe(last.text(), line_formats(set.mapping, last.text())));
        // Jumping to the end costs about one more screen and not the lines passed over. With 20
        // lines on the first screen the bound is 50: 20, 3 for the edits, about 20 for the last
        // screen, and some slack.
        QVERIFY(highlighter.blocks_highlighted() < 2 * first_screen + 10);
    }

    void large_change_formats_lazily_and_detach_clears()
    {
        auto edit = shown_editor(QStringLiteral("x = 1"));
        auto* highlighter = new Highlighter(rules("python.hl"), edit->document());
        QCOMPARE(highlighter->formatter()->attached_document(), edit->document());
        show_and_paint(*edit);
        const qint64 before = highlighter->blocks_highlighted();
        QTextCursor cursor(edit->document());
        cursor.insertText(python_text(5000) + "\n");
        QCOMPARE(highlighter->blocks_highlighted(), before);  // nothing formatted during the change
        edit->viewport()->repaint();
        QVERIFY(highlighter->blocks_highlighted() > before);
        // The paint formats a screenful of the new lines; the rest of the 5000 keep waiting.
        QVERIFY(highlighter->blocks_highlighted() < before + 60);
        const QTextBlock first = edit->document()->firstBlock();
        QCOMPARE(shown_formats(first), QStringList({"def=#ff7f00", " function_0=#50a0ff", "self=#c30fc3", "0=#1eb4d2"}));

        // The mark of a formatted line is the line's data; its user state stays free for others.
        QVERIFY(highlighter->formatter()->is_formatted(first));
        // -1 is what Qt gives for a block whose state was never set.
        QCOMPARE(first.userState(), -1);

        // Detaching takes the formats away; a new highlighter formats afresh.
        highlighter->formatter()->detach();
        QVERIFY(first.layout()->formats().isEmpty());
        QVERIFY(!highlighter->formatter()->is_formatted(first));
        QVERIFY(!highlighter->formatter()->attached_document());
        // The old highlighter goes before the new one attaches, so that a single formatter works
        // on the document.
        delete highlighter;
        Highlighter other(rules("json.hl"));
        other.formatter()->attach(edit->document());
        edit->viewport()->repaint();
        // The JSON rules find just the number in "value=0"; the 0 in function_0 is part of a word
        // and stays plain.
        QCOMPARE(shown_formats(first), QStringList({"0=#1eb4d2"}));
    }

    // With no editor there is no paint to ask for lines, so the formatter has to work through the
    // document from the event loop, which QTRY_VERIFY keeps running while it waits.
    void document_without_editor_is_formatted_when_idle()
    {
        const RuleSet set = python_rules();
        QTextDocument document(python_text(3000));
        Highlighter highlighter(rules("python.hl"), &document);
        QTRY_VERIFY(highlighter.formatter()->is_formatted(document.lastBlock()));
        // An exact count: each line is formatted once, none is visited again.
        QCOMPARE(highlighter.blocks_highlighted(), 3000);
        // Two lines at the start, one in the middle and the last one.
        for (int n : {0, 1, 1502, 2999}) {
            const QTextBlock block = document.findBlockByNumber(n);
            QCOMPARE(shown_formats(block), describe(block.text(), line_formats(set.mapping, block.text())));
        }
    }

    void base_class_attachment_gives_the_same_formats()
    {
        const RuleSet set = python_rules();
        // The last line is too long to format.
        QTextDocument document(python_text(50) + "\n" + long_python_line(LONG_LINE_LIMIT + 1));
        Highlighter highlighter(rules("python.hl"));
        // Set up before the document is attached, so that no signal is missed.
        QSignalSpy told(highlighter.formatter(), &LazyFormatter::long_line_skipped);
        // Nothing hides QSyntaxHighlighter's own attachment, whatever the pointer's type.
        highlighter.setDocument(&document);
        // QSyntaxHighlighter does its first pass from the event loop, hence the wait. Block 49 is
        // the last one short enough to get colours, so once it has them the earlier blocks are
        // done too.
        QTRY_VERIFY(!document.findBlockByNumber(49).layout()->formats().isEmpty());
        for (QTextBlock block = document.begin(); block != document.lastBlock(); block = block.next())
            QCOMPARE(shown_formats(block), describe(block.text(), line_formats(set.mapping, block.text())));
        QVERIFY(!highlighter.formatter()->attached_document());
        // It leaves the long line plain too, and tells of it through the formatter.
        QVERIFY(document.lastBlock().layout()->formats().isEmpty());
        QCOMPARE(told.size(), 1);
        // The signal counts lines from one: the long line is block 50 and is told of as 51.
        QCOMPARE(told[0][0].toInt(), 51);
    }

    void long_lines_are_left_plain_and_told_once()
    {
        const RuleSet set = python_rules();
        // Short, too long, exactly at the limit, too long again.
        const QString text = QStringList({"def f(self):", long_python_line(LONG_LINE_LIMIT + 1),
                                          long_python_line(LONG_LINE_LIMIT), long_python_line(LONG_LINE_LIMIT + 500)})
                                 .join('\n');
        auto edit = shown_editor(text);
        QTextDocument* document = edit->document();
        // A user state set by another part survives formatting.
        document->findBlockByNumber(1).setUserState(7);
        auto* highlighter = new Highlighter(rules("python.hl"), document);
        QSignalSpy told(highlighter->formatter(), &LazyFormatter::long_line_skipped);
        show_and_paint(*edit);

        // Looks the block up afresh at each call, so the checks after an edit see the current
        // line.
        const auto block = [document](int n) { return document->findBlockByNumber(n); };
        QCOMPARE(shown_formats(block(0)), describe(block(0).text(), line_formats(set.mapping, block(0).text())));
        // The limit itself is still allowed: a line of exactly LONG_LINE_LIMIT characters gets its
        // colours.
        QVERIFY(!block(2).layout()->formats().isEmpty());
        for (int n : {1, 3}) {
            QVERIFY(highlighter->formatter()->is_formatted(block(n)));  // visited once, not at every paint
            QVERIFY(block(n).layout()->formats().isEmpty());
        }
        QCOMPARE(block(1).userState(), 7);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0][0].toInt(), 2);

        // Typing into a long line leaves it plain and says nothing more.
        QTextCursor cursor(block(3));
        cursor.insertText("x = 1 ");
        edit->viewport()->repaint();
        QVERIFY(block(3).layout()->formats().isEmpty());
        // A line that grows past the limit loses its formats; one that shrinks below gets them.
        cursor = QTextCursor(block(2));
        // The line was exactly at the limit, so one character takes it over. The formats go at
        // once, with no paint in between.
        cursor.insertText("y");
        QVERIFY(block(2).layout()->formats().isEmpty());
        cursor = QTextCursor(block(1));
        // The line starts one above the limit: the first deletion brings it to the limit, the
        // second below.
        cursor.deleteChar();
        cursor.deleteChar();
        QVERIFY(!block(1).layout()->formats().isEmpty());
        edit->viewport()->repaint();
        QCOMPARE(told.size(), 1);
    }

    void the_window_tells_of_the_first_long_line_of_each_tab()
    {
        // The same rule seen from the window: opening a file creates the highlighter, painting
        // finds the long line, and the message ends up in the exit_code label.
        workspace_test::Fixture f;
        language_list().set("Python", LanguageRecord{rules("python.hl"), {"py"}, "", ""});
        const QByteArray long_line = long_python_line(LONG_LINE_LIMIT + 10).toUtf8();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Opens a file, takes the last tab as the new one and paints it from the top. The events
        // are run so that the message has arrived before the caller reads the label.
        const auto open = [&f](const QString& file) {
            f.window->add_tab(file);
            EditorTab* tab = f.tab(f.count() - 1);
            tab->moveCursor(QTextCursor::Start);
            tab->viewport()->repaint();
            QCoreApplication::processEvents();
            return tab;
        };
        EditorTab* tab = open(f.file("a.py", "x = 1\n" + long_line + "\n" + long_line + "\n"));
        QVERIFY(tab->highlighter);
        QCOMPARE(f.window->controls().exit_code->text(), long_line_message(2));
        QVERIFY(tab->document()->findBlockByNumber(1).layout()->formats().isEmpty());
        QVERIFY(!tab->document()->firstBlock().layout()->formats().isEmpty());

        // Once per tab: more long lines, edits and paints of the same tab leave the status alone.
        f.window->controls().exit_code->setText("-");
        QTextCursor(tab->document()->findBlockByNumber(2)).insertText("y");
        tab->viewport()->repaint();
        QCOMPARE(f.window->controls().exit_code->text(), QString("-"));

        // Another tab tells of its own.
        open(f.file("b.py", "y = 2\nz = 3\n" + long_line));
        QCOMPARE(f.window->controls().exit_code->text(), long_line_message(3));
        // The language list is shared by the whole process, so the entry made here is taken out
        // again.
        language_list().clear();
    }

    void rule_file_facts_and_skipped_entries()
    {
        const QString file = CONFIG_PATH() + "/bad.hl";
        // Three entries: "if|for" with a tab mark gives two tab words, the second has a value that
        // is no usable weight, and the third is a plain colour. The bad one is reported with its
        // file and text, and the other two stay in use.
        test::write_file(file, "if|for = {\"tab\": 1};\nx = {\"weight\": \"heavy\"};\ny = {\"foreground\": [0, 0, 255]};");
        Highlighter highlighter(file);
        QCOMPARE(highlighter.path, file);
        QCOMPARE(highlighter.tab_words, QStringList({"if", "for"}));
        QVERIFY(highlighter.complete_words.isEmpty());
        QCOMPARE(highlighter.mapping.size(), 2);
        QCOMPARE(highlighter.problems.size(), 1);
        QVERIFY(highlighter.problems[0].contains(file));
        QVERIFY(highlighter.problems[0].contains("x = {\"weight\": \"heavy\"}"));

        // A file that does not exist still gives a usable object: no rules and one problem to
        // show.
        Highlighter missing(CONFIG_PATH() + "/none.hl");
        QVERIFY(missing.mapping.isEmpty());
        QCOMPARE(missing.problems.size(), 1);
    }
};

TAVRI_TEST_MAIN(TestHighlighter)
#include "test_highlighter.moc"
