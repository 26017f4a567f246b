/*
 * Checks rule files from their grammar up to the colours on a line. parse_rule_text cuts a text
 * into entries and collects rules, tab words, completion words and problems; parse_rule_parameters
 * reads the braced part of one entry, and line_formats applies the rules to a line. Most tests are
 * tables of strings in memory, and only the unreadable-file test goes to disk. The maker tests
 * split entries into rows and join them again, which must give back every character.
 */
#include "defaults.h"
#include "rulefile.h"
#include "tavritest.h"

#include <sys/stat.h>

#include <QTemporaryDir>

using namespace tavri;

namespace {

// "start+length:colour" for each range; "plain" marks a format without a foreground.
QStringList describe(const QList<QTextLayout::FormatRange>& ranges)
{
    QStringList out;
    for (const auto& r : ranges) {
        // A format without a foreground still returns a default brush, whose colour is black.
        // Asking for the property is what keeps "plain" apart from #000000.
        const QString colour = r.format.hasProperty(QTextFormat::ForegroundBrush)
                                   ? r.format.foreground().color().name()
                                   : QStringLiteral("plain");
        out << QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(colour);
    }
    return out;
}

// The expressions come in mapping order, so comparing this list checks the order of the rules as
// well as their number.
QStringList expressions(const RuleSet& set)
{
    QStringList out;
    for (const auto& rule : set.mapping)
        out << rule.expression;
    return out;
}

}  // namespace

class TestRuleFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rules");
        // An entry counts only when a semicolon ends it. The unfinished rest is dropped without a
        // problem being reported.
        QTest::newRow("no semicolon") << "a = {}" << QStringList();
        QTest::newRow("text after last ; ignored") << "a = {};\nb = {}" << QStringList{"a"};
        QTest::newRow("ends in ; and line break") << "a = {};\nb = {};\n" << QStringList{"a", "b"};
        QTest::newRow("two entries on one line") << "a = {};b = {};" << QStringList{"a", "b"};
        // A line break after a semicolon is dropped, but a space is kept and becomes part of the
        // next pattern, here " b".
        QTest::newRow("space after ; starts the pattern") << "a = {}; b = {};" << QStringList{"a", " b"};
        // All three kinds of line break, \r\n, \r and \n, are taken out before the entry is split,
        // so a pattern may run across lines and "a" and "|b" join to a|b.
        QTest::newRow("entry spread over lines") << "a\r\n|b = \r{\"italic\"\n: 1};" << QStringList{"a|b"};
        // The separator is the last " = " in the entry, so an expression may contain the same
        // three characters.
        QTest::newRow("last ' = ' splits") << "x = y = {};" << QStringList{"x = y"};
        // Of the two spaces after x, the second belongs to the separator " = ", so one stays in
        // the expression.
        QTest::newRow("spaces kept in expression") << "  x  = {};" << QStringList{"  x "};
        QTest::newRow("white space around the object") << "x =   {}  ;" << QStringList{"x"};
        QTest::newRow("empty expression") << " = {};" << QStringList{""};
    }
    void grammar()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rules);
        const RuleSet set = parse_rule_text(text, "t.hl");
        QCOMPARE(expressions(set), rules);
        QVERIFY2(set.problems.isEmpty(), qPrintable(set.problems.join('\n')));
    }

    void duplicate_expression_keeps_first_place_and_last_format()
    {
        const RuleSet set = parse_rule_text(
            "a = {\"foreground\": [1, 2, 3], \"complete\": 1};\nb = {};\na = {\"foreground\": [4, 5, 6], \"complete\": true};",
            "t.hl");
        // The second "a" replaces the format of the first but doesn't move behind "b". Completion
        // words are simply collected from both entries, which is why "a" is listed twice below.
        QCOMPARE(expressions(set), QStringList({"a", "b"}));
        QCOMPARE(set.mapping[0].format.foreground().color(), QColor(4, 5, 6));
        QCOMPARE(set.complete_words, QStringList({"a", "a"}));
    }

    void duplicate_key_counts_once_at_first_place_with_last_value()
    {
        // "underline" stands first (with its last value 1), so the later style wins.
        const auto p = parse_rule_parameters("{\"underline\": 0, \"underline_style\": 6, \"underline\": 1}");
        QVERIFY(p);
        // If the repeated key moved to its last place, underline 1 would be applied after style 6
        // and give a single underline.
        QCOMPARE(p->format.underlineStyle(), QTextCharFormat::WaveUnderline);
    }

    void words_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("adds");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("true") << "true" << true;
        // The value must equal the number one: 1.0 and true do, but the text "1" doesn't.
        QTest::newRow("string 1") << "\"1\"" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("list") << "[1]" << false;
    }
    void words()
    {
        QFETCH(QString, value);
        QFETCH(bool, adds);
        // One arg call fills both %1 places. The first expression is cut at each bar as plain
        // text, so "if|else||\\bx" gives four words: one is empty, and the last keeps its
        // backslash.
        const RuleSet set = parse_rule_text(QStringLiteral("if|else||\\bx = {\"tab\": %1};"
                                                           "a|b = {\"complete\": %1};").arg(value), "t.hl");
        QCOMPARE(set.mapping.size(), 2);
        QCOMPARE(set.tab_words, adds ? QStringList({"if", "else", "", "\\bx"}) : QStringList());
        QCOMPARE(set.complete_words, adds ? QStringList({"a", "b"}) : QStringList());
        // A word entry is still a rule; with no other key its format is empty.
        QVERIFY(set.mapping[0].format == QTextCharFormat());
    }

    void parameters()
    {
        // Keys are applied in the order they are written. Style 6 after underline gives a wave,
        // the other order a single line, and a false underline such as [] removes the style set
        // before it.
        auto p = parse_rule_parameters("{\"underline\": 1, \"underline_style\": 6}");
        QCOMPARE(p->format.underlineStyle(), QTextCharFormat::WaveUnderline);
        p = parse_rule_parameters("{\"underline_style\": 6, \"underline\": 1}");
        QCOMPARE(p->format.underlineStyle(), QTextCharFormat::SingleUnderline);
        p = parse_rule_parameters("{\"underline_style\": 6, \"underline\": []}");
        QCOMPARE(p->format.underlineStyle(), QTextCharFormat::NoUnderline);

        // A fourth colour number is the alpha value, a weight with a fraction is cut to 700 and
        // not rounded up, any non-empty text turns italic on, and an unknown key is passed over.
        p = parse_rule_parameters("{\"foreground\": [1, 2, 3, 4], \"background\": [0, 0, 255], "
                                  "\"underline_color\": [9, 9, 9], \"weight\": 700.9, \"italic\": \"x\", \"other\": {}}");
        QVERIFY(p);
        QCOMPARE(p->format.foreground().color(), QColor(1, 2, 3, 4));
        QCOMPARE(p->format.background().color(), QColor(0, 0, 255));
        QCOMPARE(p->format.underlineColor(), QColor(9, 9, 9));
        QCOMPARE(p->format.fontWeight(), 700);
        QVERIFY(p->format.fontItalic());
        // A weight may also be a text of digits, unlike a colour number or an underline style.
        QCOMPARE(parse_rule_parameters("{\"weight\": \"600\"}")->format.fontWeight(), 600);
    }

    void italic_truth_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("italic");
        // A list or object is true when it has members, whatever they are, so [0] counts as true.
        for (const char* v : {"true", "2", "-1", "0.5", "\"a\"", "[0]", "{\"a\": 0}"})
            QTest::newRow(v) << v << true;
        // Zero in either number form, null and anything empty count as false.
        for (const char* v : {"false", "0", "0.0", "null", "\"\"", "[]", "{}"})
            QTest::newRow(v) << v << false;
    }
    void italic_truth()
    {
        QFETCH(QString, value);
        QFETCH(bool, italic);
        const auto p = parse_rule_parameters(QStringLiteral("{\"italic\": %1}").arg(value));
        QVERIFY(p);
        QCOMPARE(p->format.fontItalic(), italic);
    }

    void bad_entries_are_skipped_others_kept_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reason");
        // The equals sign needs a space on both sides to separate; "abc={}" has none.
        QTest::newRow("no separator") << "abc={}" << "no \" = \"";
        QTest::newRow("not json") << "x = {oops}" << "not JSON";
        QTest::newRow("not an object") << "x = [1]" << "not a JSON object";
        // 256 is the first value past the range of a colour channel.
        QTest::newRow("colour too big") << "x = {\"foreground\": [256, 0, 0]}" << "foreground";
        QTest::newRow("colour of two") << "x = {\"background\": [1, 2]}" << "background";
        QTest::newRow("colour with text") << "x = {\"underline_color\": [\"1\", 2, 3]}" << "underline_color";
        QTest::newRow("colour with fraction") << "x = {\"foreground\": [1.5, 2, 3]}" << "foreground";
        QTest::newRow("weight word") << "x = {\"weight\": \"bold\"}" << "weight";
        QTest::newRow("weight zero") << "x = {\"weight\": 0}" << "weight";
        QTest::newRow("weight too big") << "x = {\"weight\": 1001}" << "weight";
        // true counts as one for tab and complete, but it is refused as a weight.
        QTest::newRow("weight boolean") << "x = {\"weight\": true}" << "weight";
        // Qt's underline styles run from 0 to 7, so 8 is the first without a meaning.
        QTest::newRow("style 8") << "x = {\"underline_style\": 8}" << "underline_style";
        QTest::newRow("style text") << "x = {\"underline_style\": \"6\"}" << "underline_style";
        // The entry asks for completion words so that a leak would show: when its expression
        // doesn't compile, its words must be left out too.
        QTest::newRow("invalid expression") << "(x = {\"complete\": 1}" << "invalid";
    }
    void bad_entries_are_skipped_others_kept()
    {
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        // The bad entry stands between two good ones, so both the rules before it and those after
        // it must survive. Entries are counted from 1, which makes it entry 2. The path is only a
        // label for messages; no file is read.
        const RuleSet set = parse_rule_text("a = {\"complete\": 1};\n" + entry + ";\nb = {};", "/x/r.hl");
        QCOMPARE(expressions(set), QStringList({"a", "b"}));
        QCOMPARE(set.complete_words, QStringList({"a"}));
        QCOMPARE(set.problems.size(), 1);
        QVERIFY2(set.problems[0].startsWith("/x/r.hl: entry 2 skipped (" + entry + ")"), qPrintable(set.problems[0]));
        QVERIFY2(set.problems[0].contains(reason), qPrintable(set.problems[0]));
    }

    void deeply_nested_parameters_are_skipped()
    {
        // The outer text is fine and only the parameters of x are nested too deep, so "a" is kept
        // and the entry is skipped like other bad ones.
        const RuleSet set = parse_rule_text("a = {};\nx = {\"a\": " + QString(100000, '[') + QString(100000, ']') + "};", "/x/r.hl");
        QCOMPARE(expressions(set), QStringList({"a"}));
        QCOMPARE(set.problems.size(), 1);
        // The problem may quote the whole entry with its 200,000 brackets, so a failure prints
        // only the last 80 characters.
        QVERIFY2(set.problems[0].contains("nested"), qPrintable(set.problems[0].right(80)));
    }

    void unreadable_file_is_named()
    {
        QTemporaryDir dir;
        // A FIFO would block for ever and /dev/zero never ends: neither is read.
        QVERIFY(::mkfifo(QFile::encodeName(dir.path() + "/fifo.hl").constData(), 0600) == 0);
        for (const QString& path : {dir.path() + "/missing.hl", dir.path(), dir.path() + "/fifo.hl", QString("/dev/zero")}) {
            const RuleSet set = read_rule_file(path);
            QVERIFY(set.mapping.isEmpty());
            // Exactly one problem per path, and no rules, whether the path is absent, a folder, a
            // pipe or a device.
            QCOMPARE(set.problems.size(), 1);
            QVERIFY(set.problems[0].contains(path));
        }
    }

    void default_rule_sets()
    {
        // The expected numbers are counts of rules, tab words and completion words. Adding or
        // removing a word or rule in the built-in texts means changing them here as well.
        struct Expect { QString name; int rules, tab, complete; };
        for (const Expect& e : {Expect{"python.hl", 12, 13, 189}, Expect{"html.hl", 3, 0, 457},
                                Expect{"json.hl", 4, 0, 0}, Expect{"php.hl", 6, 0, 457}}) {
            const RuleSet set = parse_rule_text(default_rule_text(e.name), e.name);
            QVERIFY2(set.problems.isEmpty(), qPrintable(set.problems.join('\n')));
            QCOMPARE(set.mapping.size(), e.rules);
            QCOMPARE(set.tab_words.size(), e.tab);
            QCOMPARE(set.complete_words.size(), e.complete);
        }
        const RuleSet python = parse_rule_text(DEFAULT_RULES_PYTHON, "python.hl");
        QCOMPARE(python.tab_words.first(), QString("class"));
        QCOMPARE(python.complete_words.mid(0, 3), QStringList({"self", "class", "def"}));
    }

    void line_formats_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("ranges");
        const QString red = "{\"foreground\": [255, 0, 0]}", blue = "{\"foreground\": [0, 0, 255]}";
        // a+ first colours 0 to 2 and index 3 red; then ba takes 2 to 4 and turns index 3 blue.
        // That leaves 0+2 red and 2+2 blue.
        QTest::newRow("later rule wins") << "a+ = " + red + ";ba = " + blue + ";" << "aaba"
                                         << QStringList({"0+2:#ff0000", "2+2:#0000ff"});
        // After the match at 0 the search goes on at 2, where a single "a" is left, so index 2
        // stays uncoloured.
        QTest::newRow("no overlapping matches") << "aa = " + red + ";" << "aaa" << QStringList({"0+2:#ff0000"});
        // \\w+ colours all three characters, then b sets its empty format on index 1. The cleared
        // character gives no range of its own, so two ranges of length 1 remain.
        QTest::newRow("empty format clears") << "\\w+ = " + red + ";b = {\"tab\": 1};" << "abc"
                                             << QStringList({"0+1:#ff0000", "2+1:#ff0000"});
        QTest::newRow("equal neighbours join") << "a = " + red + ";b = " + red + ";" << "ab"
                                               << QStringList({"0+2:#ff0000"});
        // x* matches nothing at 0 and "xx" at 1, while the empty second pattern matches only empty
        // places. Such matches colour nothing, and the search has to move past them without
        // looping.
        QTest::newRow("empty matches change nothing") << "x* = " + red + "; = " + blue + ";" << "yxx"
                                                      << QStringList({"1+2:#ff0000"});
        // The "a" at index 1 isn't at the line start, so it falls between the two ranges.
        QTest::newRow("anchors at line ends") << "^a|b$ = " + red + ";" << "aab" << QStringList({"0+1:#ff0000", "2+1:#ff0000"});
        // \\w and \\b must use Unicode classes here; with ASCII ones, neither word would match.
        QTest::newRow("word class covers every script") << "\\b\\w+\\b = " + red + ";" << "да 日本"
                                                        << QStringList({"0+2:#ff0000", "3+2:#ff0000"});
        QTest::newRow("digits of every script") << "\\d+ = " + red + ";" << "x٣٤" << QStringList({"1+2:#ff0000"});
        QTest::newRow("case-sensitive") << "abc = " + red + ";" << "ABC abc" << QStringList({"4+3:#ff0000"});
    }
    void line_formats()
    {
        QFETCH(QString, rules);
        QFETCH(QString, line);
        QFETCH(QStringList, ranges);
        const RuleSet set = parse_rule_text(rules, "t.hl");
        QVERIFY(set.problems.isEmpty());
        // Inside this class the bare name means this test method, so the namespace has to be
        // given.
        QCOMPARE(describe(tavri::line_formats(set.mapping, line)), ranges);
    }

    void maker_rows_show_and_write_entries_intact_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("plain") << "\\bself\\b = {\"foreground\": [1, 2, 3]}" << "\\bself\\b" << "\"foreground\": [1, 2, 3]";
        // Braces that enclose the parameters aren't shown, so {} becomes an empty text.
        QTest::newRow("' = ' in the expression") << "a = b = {}" << "a = b" << "";
        QTest::newRow("spaces inside the braces") << "x = { \"a\": 1 }" << "x" << " \"a\": 1 ";
        // With white space outside them, the braces no longer stand at the ends, so they are shown
        // as part of the parameters.
        QTest::newRow("white space outside the braces") << "x =  {\"a\": 1} " << "x" << " {\"a\": 1} ";
        QTest::newRow("no braced object") << "x = [1, 2]" << "x" << "[1, 2]";
        // A single brace can't be both the opening and the closing one, so it stays visible.
        QTest::newRow("lone brace") << "x = {" << "x" << "{";
        QTest::newRow("no separator") << "just text=here" << "just text=here" << "";
        QTest::newRow("empty entry") << "" << "" << "";
    }
    void maker_rows_show_and_write_entries_intact()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expression);
        QFETCH(QString, parameters);
        const MakerRow row = maker_row(entry);
        QCOMPARE(row.expression, expression);
        QCOMPARE(row.parameters, parameters);
        // The two texts alone aren't enough to rebuild an entry: "just text=here" has empty
        // parameters, as "a = b = {}" has, but must not gain a separator or braces. The row has to
        // remember which of them were there.
        QCOMPARE(maker_entry(row), entry);
    }

    void maker_file_text_round_trip()
    {
        // The built-in file has no line end after its last entry; the maker ends every line.
        QList<MakerRow> rows;
        for (const QString& entry : rule_file_entries(DEFAULT_RULES_PYTHON))
            rows << maker_row(entry);
        const QString saved = maker_file_text(rows, "\n");
        // The saved text differs from the built-in one by the last line end only, so opening and
        // saving it changes no entry.
        QCOMPARE(saved, DEFAULT_RULES_PYTHON + "\n");
        QList<MakerRow> again;
        for (const QString& entry : rule_file_entries(saved))
            again << maker_row(entry);
        // Saving a second time adds nothing: the closing line end isn't read as one more empty
        // entry.
        QCOMPARE(maker_file_text(again, "\n"), saved);
        // With both flags set, an empty row is still written with its separator and braces, and
        // the given line end follows the last entry too.
        QCOMPARE(maker_file_text({MakerRow{"", "", true, true}}, "\r\n"), QString(" = {};\r\n"));
    }
};

TAVRI_TEST_MAIN(TestRuleFile)
#include "test_rulefile.moc"
