// Searching the files of a folder: what is searched and what is skipped (".git", binary files,
// large files, links, FIFOs), name patterns, line numbers and excerpts, cancelling, and the quick
// byte search for plain queries against the expression search.
#include <QtTest>

#include "filesearch.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using tavri::FileMatches;
using tavri::FileSearchQuery;
using tavri::FileSearchSummary;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Outcome {
    FileSearchSummary summary;
    std::vector<FileMatches> files;
    // Paths below the root, in the order reported.
    QStringList relative(const QString& root) const
    {
        QStringList out;
        for (const FileMatches& f : files)
            out << f.path.mid(root.size() + 1);
        return out;
    }
};

Outcome run(const FileSearchQuery& query)
{
    Outcome outcome;
    std::atomic_bool cancel{false};
    outcome.summary = tavri::search_files(query, cancel, [&](FileMatches&& f) { outcome.files.push_back(std::move(f)); });
    return outcome;
}

}  // namespace

class TestFileSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void chooses_files_data();
    void chooses_files();
    void lines_and_excerpts();
    void bounds_and_errors();
    void cancel_stops_between_files();
    void quick_search_agrees_with_expression_data();
    void quick_search_agrees_with_expression();

private:
    QTemporaryDir dir_;
    QString root_;
};

void TestFileSearch::initTestCase()
{
    QVERIFY(dir_.isValid());
    root_ = dir_.path();
    write(root_ + "/a.txt", "one needle\ntwo\n");
    write(root_ + "/src/b.cpp", "int needle = 1;\n");
    write(root_ + "/src/b.h", "// needle\n");
    write(root_ + "/build/gen.cpp", "needle\n");
    write(root_ + "/.git/config", "needle\n");
    write(root_ + "/sub/.git/HEAD", "needle\n");
    QByteArray binary("needle\n");
    binary.append('\0');
    write(root_ + "/image.bin", binary);
    // A NUL past the first block is text with an odd byte, as grep takes it.
    write(root_ + "/late-nul.txt", QByteArray(tavri::BINARY_PROBE_SIZE, 'x') + QByteArray(1, '\0') + "\nneedle\n");
    write(root_ + "/large.txt", QByteArray(5000, 'y') + "\nneedle\n");
#ifdef Q_OS_UNIX
    // A name that is no UTF-8, a link that loops back to the root, one to a file, and a FIFO that
    // nothing writes to: reading it would wait forever.
    write(root_ + "/plain.txt", "needle\n");
    const QByteArray odd = QFile::encodeName(root_) + "/caf\xe9.txt";
    FILE* f = fopen(odd.constData(), "w");
    QVERIFY(f);
    fputs("needle\n", f);
    fclose(f);
    QCOMPARE(symlink(".", QFile::encodeName(root_ + "/loop").constData()), 0);
    QCOMPARE(symlink("plain.txt", QFile::encodeName(root_ + "/link.txt").constData()), 0);
    QCOMPARE(mkfifo(QFile::encodeName(root_ + "/fifo.txt").constData(), 0600), 0);
#endif
}

void TestFileSearch::cleanupTestCase()
{
#ifdef Q_OS_UNIX
    // A name that is no UTF-8 cannot be removed through QString paths.
    unlink((QFile::encodeName(root_) + "/caf\xe9.txt").constData());
#endif
}

void TestFileSearch::chooses_files_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QStringList>("expected");
    const QString odd = QFile::decodeName("caf\xe9.txt");
    QTest::newRow("everything searchable") << "" << ""
                                           << QStringList{"a.txt", odd, "large.txt", "late-nul.txt", "plain.txt",
                                                          "build/gen.cpp", "src/b.cpp", "src/b.h"};
    QTest::newRow("include by name") << "*.cpp; *.h" << "" << QStringList{"build/gen.cpp", "src/b.cpp", "src/b.h"};
    QTest::newRow("exclude a folder by name") << "*.cpp,*.h" << "build" << QStringList{"src/b.cpp", "src/b.h"};
    QTest::newRow("exclude by path") << "" << "src/*.h, *.txt" << QStringList{"build/gen.cpp", "src/b.cpp"};
    QTest::newRow("include by path") << "src/*" << "" << QStringList{"src/b.cpp", "src/b.h"};
}

void TestFileSearch::chooses_files()
{
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(QStringList, expected);
#ifndef Q_OS_UNIX
    expected.removeAll(QFile::decodeName("caf\xe9.txt"));
    expected.removeAll("plain.txt");
#endif
    FileSearchQuery query;
    query.root = root_;
    query.query = "needle";
    query.include = tavri::split_patterns(include);
    query.exclude = tavri::split_patterns(exclude);
    query.size_limit = 1 << 20;
    const Outcome outcome = run(query);
    QCOMPARE(outcome.relative(root_), expected);
    QVERIFY(outcome.summary.error.isEmpty());
    QVERIFY(!outcome.summary.cancelled);
    if (include.isEmpty() && exclude.isEmpty()) {
        QCOMPARE(outcome.summary.skipped_binary, 1);
        QCOMPARE(outcome.summary.files_matched, expected.size());
    }
}

void TestFileSearch::lines_and_excerpts()
{
    QTemporaryDir dir;
    const QString long_prefix = QString(200, u'ж');
    write(dir.path() + "/f.txt",
          QByteArray("first\r\nNeedle and needle\r\nnone\n") + long_prefix.toUtf8() + "😀needle tail\nneedle");
    FileSearchQuery query;
    query.root = dir.path();
    query.query = "needle";
    for (bool regex : {false, true}) {
        query.options.regular_expression = regex;
        const Outcome outcome = run(query);
        QCOMPARE(outcome.files.size(), size_t(1));
        const std::vector<tavri::LineMatch>& lines = outcome.files[0].lines;
        QCOMPARE(lines.size(), size_t(3));
        // One entry per line, both matches of the line highlighted, the carriage return dropped.
        QCOMPARE(lines[0].line, 1);
        QCOMPARE(lines[0].column, 0);
        QCOMPARE(lines[0].excerpt, QStringLiteral("Needle and needle"));
        QCOMPARE(lines[0].highlights, (std::vector<std::pair<int, int>>{{0, 6}, {11, 6}}));
        // A long line shows a part around the match; columns count UTF-16 units, as the editor does.
        QCOMPARE(lines[1].line, 3);
        QCOMPARE(lines[1].column, 202);
        QCOMPARE(lines[1].length, 6);
        QCOMPARE(lines[1].excerpt_start + lines[1].highlights[0].first, 202);
        QCOMPARE(lines[1].excerpt.mid(lines[1].highlights[0].first, 6), QStringLiteral("needle"));
        QVERIFY(lines[1].excerpt.size() < 200);
        QVERIFY(!lines[1].excerpt.at(0).isLowSurrogate());
        // The last line has no line break.
        QCOMPARE(lines[2].line, 4);
        QCOMPARE(lines[2].excerpt, QStringLiteral("needle"));
    }
    query.options = {true, false, false};
    QCOMPARE(run(query).summary.lines, 3);
    query.options = {false, true, true};
    query.query = "need";
    QCOMPARE(run(query).summary.lines, 0);
}

void TestFileSearch::bounds_and_errors()
{
    FileSearchQuery query;
    query.root = root_;
    query.query = "needle";
    query.size_limit = 1000;
    Outcome outcome = run(query);
    QVERIFY(!outcome.relative(root_).contains("large.txt"));
    QCOMPARE(outcome.summary.skipped_large, 2);  // large.txt and late-nul.txt

    // The line bound ends the search.
    query.size_limit = 1 << 20;
    query.line_limit = 2;
    outcome = run(query);
    QCOMPARE(outcome.summary.lines, 2);
    QVERIFY(outcome.summary.truncated);
    QCOMPARE(outcome.files.size(), size_t(2));

    query.line_limit = 0;
    query.options.regular_expression = true;
    query.query = "need(le";
    outcome = run(query);
    QVERIFY(!outcome.summary.error.isEmpty());
    QVERIFY(outcome.files.empty());

    query.query = "needle";
    query.root = root_ + "/a.txt";
    outcome = run(query);
    QVERIFY(!outcome.summary.error.isEmpty());
}

void TestFileSearch::cancel_stops_between_files()
{
    FileSearchQuery query;
    query.root = root_;
    query.query = "needle";
    std::atomic_bool cancel{false};
    int reported = 0;
    const FileSearchSummary summary = tavri::search_files(query, cancel, [&](FileMatches&&) {
        ++reported;
        cancel = true;
    });
    QCOMPARE(reported, 1);
    QVERIFY(summary.cancelled);
}

void TestFileSearch::quick_search_agrees_with_expression_data()
{
    QTest::addColumn<bool>("match_case");
    QTest::newRow("any case") << false;
    QTest::newRow("match case") << true;
}

void TestFileSearch::quick_search_agrees_with_expression()
{
    // Random texts of few letters, so matches overlap, repeat within lines and touch line ends;
    // the bytes beside "A" and "Z" ("@", "[", "`", "{") must keep their case folding apart.
    QFETCH(bool, match_case);
    QRandomGenerator random(27);
    const QByteArray letters("aAbBabAB\n eZz@[`{");
    for (int round = 0; round < 300; ++round) {
        QByteArray text;
        const int size = int(random.bounded(600));
        for (int i = 0; i < size; ++i) {
            const char c = letters[int(random.bounded(letters.size()))];
            if (c == 'e')  // "é" whole, never half of it
                text.append("\xc3\xa9");
            else if (uchar(c) < 128)
                text.append(c);
        }
        QByteArray query;
        for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
            query.append("aAbB zZ@[`{"[random.bounded(11)]);
        const tavri::SearchOptions options{match_case, false, false};
        const auto quick = tavri::search_bytes(text, QString::fromUtf8(query), options);
        const auto slow = tavri::search_bytes(text, QString::fromUtf8(query), options, 0, true);
        QCOMPARE(quick.size(), slow.size());
        for (size_t i = 0; i < quick.size(); ++i) {
            QCOMPARE(quick[i].line, slow[i].line);
            QCOMPARE(quick[i].column, slow[i].column);
            QCOMPARE(quick[i].length, slow[i].length);
            QCOMPARE(quick[i].excerpt, slow[i].excerpt);
            QCOMPARE(quick[i].excerpt_start, slow[i].excerpt_start);
            QCOMPARE(quick[i].highlights, slow[i].highlights);
        }
    }
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "test_filesearch.moc"
