// Replacing a query in a text: plain and expression queries, captures, case, whole words and
// empty matches, and a query that is no valid expression.
#include <QtTest>

#include "textsearch.h"

using tavri::SearchOptions;

// Q_OBJECT makes the private slots visible to the test runner, which calls each one as a test by
// itself. A slot whose name ends in _data fills the table for the slot of the same name and is not
// run as a test.
class TestTextSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replace_all_data();
    void replace_all();
    void invalid_expression_replaces_nothing();
    void find_next_wraps();
};

// Values are streamed into a row by position, so their order and types must follow the addColumn
// calls, and the column names must match the QFETCH names in replace_all. A mismatch is noticed
// only when the test runs.
void TestTextSearch::replace_all_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("match_case");
    QTest::addColumn<bool>("whole_word");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    QTest::newRow("plain, any case") << "Foo foo FOO" << "foo" << false << false << false << "x" << "x x x" << 3;
    QTest::newRow("plain, match case") << "Foo foo FOO" << "foo" << true << false << false << "x" << "Foo x FOO" << 1;
    // The dot stands for itself, so axb is left alone, and $1 goes into the result as two ordinary
    // characters.
    QTest::newRow("plain text is not an expression") << "a.b axb" << "a.b" << false << false << false << "$1" << "$1 axb" << 1;
    QTest::newRow("plain replacement keeps $ and backslash") << "ab" << "a" << false << false << false << "$0\\n" << "$0\\nb" << 1;
    // A letter or underscore next to the match makes it part of a longer word, which rules out
    // concat and cat_1. The full stop does not, so the first and last cat are counted.
    QTest::newRow("whole word") << "cat concat cat_1 cat." << "cat" << false << true << false << "dog"
                                << "dog concat cat_1 dog." << 2;
    QTest::newRow("whole word, Cyrillic letters are word characters") << "кот котик кот" << "кот" << false << true << false << "пёс"
                                                                      << "пёс котик пёс" << 2;
    // The first a- is followed by a blank and counts; the second is followed by b and does not.
    // Putting \b after the query would give the opposite answer, since \b needs a word character
    // on exactly one side of the position after the hyphen.
    QTest::newRow("whole word, query ending in a non-word character") << "a- a-b" << "a-" << false << true << false << "z"
                                                                      << "z a-b" << 1;
    QTest::newRow("any case, non-ASCII") << "Straße STRASSE ÄRGER ärger" << "ärger" << false << false << false << "x"
                                         << "Straße STRASSE x x" << 2;
    QTest::newRow("captures") << "key=value\nname=tavri" << "(\\w+)=(\\w+)" << false << false << true << "$2=$1"
                              << "value=key\ntavri=name" << 2;
    // The replacement reads as $$ (one dollar), $0 (whole match) and $& (whole match again), so 5
    // becomes $, 5, 5 and 10 becomes $, 10, 10.
    QTest::newRow("whole match and dollar") << "5 10" << "\\d+" << false << false << true << "$$$0$&" << "$55 $1010" << 2;
    // The expression has one group, so $2 is copied as text while $1 gives a; the unmatched b
    // follows, which makes $2ab.
    QTest::newRow("group beyond the expression stays text") << "ab" << "(a)" << false << false << true << "$2$1" << "$2ab" << 1;
    // With no group 10 to refer to, $10 is read as $1 followed by the digit 0: a, then 0, then the
    // remaining b.
    QTest::newRow("two-digit group only when it exists") << "ab" << "(a)" << false << false << true << "$10" << "a0b" << 1;
    QTest::newRow("group that took no part") << "b" << "(a)?b" << false << false << true << "[$1]" << "[]" << 1;
    QTest::newRow("escapes in the replacement") << "a,b" << "," << false << false << true << "\\n\\t\\\\" << "a\n\t\\b" << 1;
    // The anchor matches at 0 and 4, the starts of the two lines, but not at 8 after the final
    // line end, so no third prefix appears.
    QTest::newRow("line anchors") << "one\ntwo\n" << "^" << false << false << true << "> " << "> one\n> two\n" << 2;
    QTest::newRow("end anchors") << "a\nb" << "$" << false << false << true << ";" << "a;\nb;" << 2;
    // Nothing here is an x, so the matches are the empty ones at 0, 1, 2 and 3. The end of the
    // text counts, and the search has to step forward after an empty match or it would stay at 0.
    QTest::newRow("empty matches between characters") << "abc" << "x*" << false << false << true << "-" << "-a-b-c-" << 4;
    // The match of x covers 0 to 1, and an empty match at 1 directly after it still counts. With
    // the empty ones at 2 and 3 that makes four, hence the two leading hyphens.
    QTest::newRow("empty and non-empty matches") << "xab" << "x*" << false << false << true << "-" << "--a-b-" << 4;
    QTest::newRow("across lines") << "a\nb\nc" << "\\n" << false << false << true << " " << "a b c" << 2;
    QTest::newRow("case-insensitive expression") << "Ab aB" << "ab" << false << false << true << "X" << "X X" << 2;
    QTest::newRow("surrogate pairs") << "😀a😀" << "a" << false << false << false << "😀" << "😀😀😀" << 1;
    QTest::newRow("no match") << "abc" << "z" << false << false << false << "y" << "abc" << 0;
    QTest::newRow("empty query") << "abc" << "" << false << false << true << "y" << "abc" << 0;
    // The text as written: a long line is one line here however the editor holds it.
    const QString long_line = QString(60000, u'a') + QStringLiteral("needle") + QString(60000, u'b');
    // The match takes one a and one b along with the needle, and only the group is put back, so
    // 59999 of each remain.
    QTest::newRow("long line") << long_line << "a(needle)b" << true << false << true << "<$1>"
                               << QString(59999, u'a') + QStringLiteral("<needle>") + QString(59999, u'b') << 1;
}

void TestTextSearch::replace_all()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, match_case);
    QFETCH(bool, whole_word);
    QFETCH(bool, regex);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QFETCH(int, count);
    // SearchOptions is filled by position with three bools. Exchanging two of them would still
    // compile and would test the wrong option.
    const tavri::ReplaceResult result = tavri::replace_all(text, query, SearchOptions{match_case, whole_word, regex}, replacement);
    QCOMPARE(result.text, expected);
    QCOMPARE(result.count, count);
}

void TestTextSearch::invalid_expression_replaces_nothing()
{
    const tavri::SearchPattern pattern = tavri::make_pattern(QStringLiteral("a(b"), SearchOptions{false, false, true});
    QVERIFY(!pattern.is_valid());
    QVERIFY(pattern.error.contains(QStringLiteral("at 3")));
    // The text contains the query literally, so falling back to a plain search after the failed
    // expression would find a match here.
    QVERIFY(tavri::find_replacements(QStringLiteral("a(b"), pattern, QStringLiteral("x"), true).empty());
    const tavri::ReplaceResult result =
        tavri::replace_all(QStringLiteral("a(b"), QStringLiteral("a(b"), SearchOptions{false, false, true}, QStringLiteral("x"));
    QCOMPARE(result.text, QStringLiteral("a(b"));
    QCOMPARE(result.count, 0);
    // The same text as a plain query is fine.
    QVERIFY(tavri::make_pattern(QStringLiteral("a(b"), SearchOptions{}).is_valid());
}

void TestTextSearch::find_next_wraps()
{
    const tavri::SearchPattern pattern = tavri::make_pattern(QStringLiteral("ab"), SearchOptions{});
    const QString text = QStringLiteral("ab ab ab");
    // The matches start at 0, 3 and 6. A search from 1 gives 3, and one from 7 finds nothing ahead
    // and goes round to 0.
    QCOMPARE(tavri::find_next(text, pattern, 1).start, 3);
    QCOMPARE(tavri::find_next(text, pattern, 7).start, 0);
    // The last argument turns wrapping off, so the same search from 7 now reports -1, the value
    // for no match.
    QCOMPARE(tavri::find_next(text, pattern, 7, false).start, -1);
    // Wrapping is on here, yet a query found nowhere must still end with -1.
    QCOMPARE(tavri::find_next(text, tavri::make_pattern(QStringLiteral("zz"), SearchOptions{}), 0).start, -1);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "test_textsearch.moc"
