#include "rulefile.h"
#include "rulematch.h"
#include "tavritest.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <ctime>

using namespace tavri;

namespace {

using Places = QList<std::pair<qsizetype, qsizetype>>;

// Every match as QRegularExpression gives it, compiled as rules are.
Places qt_matches(const QString& expression, const QString& line)
{
    Places places;
    auto matches = compile_rule_expression(expression).globalMatch(line);
    while (matches.hasNext()) {
        const auto match = matches.next();
        places.append({match.capturedStart(), match.capturedEnd()});
    }
    return places;
}

Places bounded_matches(const QString& expression, const QString& line, RulePattern::Outcome* outcome = nullptr)
{
    Places places;
    const auto pattern = RulePattern::compile(expression);
    if (!pattern)
        return places;
    LineBudget budget(line.size());
    const auto result =
        pattern->for_each_match(line, budget, [&](qsizetype start, qsizetype end) { places.append({start, end}); });
    if (outcome)
        *outcome = result;
    return places;
}

double processor_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

class TestRuleMatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The matches are those QRegularExpression finds, also where the starting places are tried a
    // window at a time: matches across a window's edge, lookbehinds reaching into the previous
    // window, empty matches, surrogate pairs at an edge, a lone surrogate.
    void matches_equal_qt_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("line");
        const QString edge = QString(RULE_MATCH_WINDOW - 1, 'x') + "abc" + QString(RULE_MATCH_WINDOW, 'y') + "ab";
        QTest::newRow("match across an edge") << "abc|ab" << edge;
        QTest::newRow("lookbehind into the previous window") << "(?<=x)a|(?<=y)a" << edge;
        QTest::newRow("empty matches") << "x*" << "yxx" + edge;
        QTest::newRow("empty then not empty") << "(?=a)|a" << edge;
        QTest::newRow("line ends") << "^|$" << edge;
        QString pairs = QString(RULE_MATCH_WINDOW - 1, 'x') + QString::fromUtf8("😀😀😀a😀");
        QTest::newRow("surrogate pair at an edge") << "." << pairs;
        QTest::newRow("empty matches between pairs") << "" << pairs;
        QTest::newRow("lone surrogate") << "a" << QString("a") + QChar(0xd800) + "a";
        QTest::newRow("word class every script") << "\\b\\w+\\b" << QString::fromUtf8("да 日本 x٣٤");
        QTest::newRow("CRLF newline convention") << "(*CRLF)$" << "a\r\nb\r\n" + edge;
        QTest::newRow("many matches") << "[a-c]+" << edge.repeated(20);
        QTest::newRow("backreference") << "(x)\\1" << edge;
    }
    void matches_equal_qt()
    {
        QFETCH(QString, expression);
        QFETCH(QString, line);
        QCOMPARE(bounded_matches(expression, line), qt_matches(expression, line));
    }

    // Seeded: random expressions over a small alphabet against random lines, both longer and
    // shorter than a window.
    void random_matches_equal_qt()
    {
        QRandomGenerator random(28);
        const QStringList atoms = {"a", "b", "ab", ".", "\\w", "\\b", "^", "$", "(?=a)", "(?<=b)", "[ab]", "x?"};
        const QStringList repeats = {"", "", "*", "+", "?", "*?", "{2}"};
        for (int n = 0; n < 2000; ++n) {
            QString expression;
            for (int k = 1 + random.bounded(4); k > 0; --k)
                expression += "(?:" + atoms[random.bounded(atoms.size())] + ")" + repeats[random.bounded(repeats.size())];
            if (random.bounded(4) == 0)
                expression += "|" + atoms[random.bounded(atoms.size())];
            QString line;
            for (int k = random.bounded(3 * RULE_MATCH_WINDOW); k > 0; --k)
                line += QString("ab x\n")[random.bounded(5)];
            QCOMPARE(bounded_matches(expression, line), qt_matches(expression, line));
        }
    }

    // A rule file's expression that backtracks without end gives up fast and says so; the rules
    // around it still format the line.
    void catastrophic_rules_finish_fast_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("line");
        for (int n : {30, 100, 1000, 5000})
            QTest::addRow("(a+)+$ over %d", n) << "(a+)+$" << QString(n, 'a') + "b";
        QTest::newRow("(a|aa)+$") << "(a|aa)+$" << QString(5000, 'a') + "b";
        // Under the match limit at every starting place, but at each of them again (";" is written
        // \x3b: a rule file cuts its entries at ";").
        QString words;
        while (words.size() < LONG_LINE_LIMIT)
            words += "hello world foo_bar(x, y) = 12; ";
        QTest::newRow("slow at every place") << "(\\w+\\s*)+\\x3b\\x3b" << words.left(LONG_LINE_LIMIT);
    }
    void catastrophic_rules_finish_fast()
    {
        QFETCH(QString, expression);
        QFETCH(QString, line);
        const QString red = "{\"foreground\": [255, 0, 0]}", blue = "{\"foreground\": [0, 0, 255]}";
        const RuleSet set = parse_rule_text("^. = " + red + ";" + expression + " = " + blue + ";", "t.hl");
        QCOMPARE(set.mapping.size(), 2);
        // Ten lines of it, as a screen would show.
        const double start = processor_seconds();
        for (int n = 0; n < 10; ++n) {
            bool cut = false;
            const auto ranges = line_formats(set.mapping, line, &cut);
            QVERIFY(cut);
            QVERIFY(!ranges.isEmpty());
            QCOMPARE(ranges.first().start, 0);
        }
        const double seconds = processor_seconds() - start;
        // Unbounded, the slowest row took 2 s a line; bounded, each line stops within its budget.
        QVERIFY2(seconds < 1.5, qPrintable(QString::number(seconds)));
    }

    // Ordinary rules on the longest line that is formatted are not cut.
    void ordinary_rules_are_not_cut()
    {
        const RuleSet set = parse_rule_text(
            "\"(\\\\.|[^\"])*\" = {\"foreground\": [255, 0, 0]};/\\*.*?\\*/ = {\"foreground\": [0, 0, 255]};"
            "\\b\\w+\\b = {\"foreground\": [0, 255, 0]};",
            "t.hl");
        QCOMPARE(set.mapping.size(), 3);
        const int inner = LONG_LINE_LIMIT / 2 - 10;
        const QString line = "x = \"" + QString(inner, 'q') + "\"; /* " + QString(inner, 'c') + " */";
        bool cut = false;
        const auto ranges = line_formats(set.mapping, line, &cut);
        QVERIFY(!cut);
        // x, the quotes around the string and the comment's ends, each word inside them.
        QCOMPARE(ranges.size(), 7);
        QCOMPARE(ranges[2].start, 5);
        QCOMPARE(ranges[2].length, inner);
        QCOMPARE(ranges[3].format.foreground().color(), QColor(255, 0, 0));
    }

    void invalid_expressions_are_reported()
    {
        QString error;
        QVERIFY(!RulePattern::compile("(a", &error));
        QCOMPARE(error, QString("missing closing parenthesis at offset 2"));
        const RuleSet set = parse_rule_text("(a = {};", "t.hl");
        QCOMPARE(set.problems, QStringList("t.hl: entry 1 skipped ((a = {}): the expression is invalid: missing closing "
                                           "parenthesis at offset 2"));
    }
};

TAVRI_TEST_MAIN(TestRuleMatch)
#include "test_rulematch.moc"
