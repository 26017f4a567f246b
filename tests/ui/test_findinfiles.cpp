// The Find in files window: results grouped by file while the worker runs, a result opened at its
// line by Enter, Stop, an invalid expression, and the match selected in the opened tab even where
// its line is held as pieces.
#include <QtTest>

#include "editortab.h"
#include "findinfileswindow.h"
#include "linepieces.h"
#include "searchcommands.h"
#include "settings.h"
#include "tavritest.h"

using tavri::test::write_file;

// Lets the summary travel in a QVariant, the form in which QSignalSpy keeps signal arguments, so
// the Stop test can take it back out by value.
Q_DECLARE_METATYPE(tavri::FileSearchSummary)

namespace {

// The last place the window asked to open. The -1 defaults tell a callback that did not run from a
// real position, since lines and columns count from 0.
struct Opened {
    QString path;
    int line = -1;
    int column = -1;
    int length = -1;
};

}  // namespace

// The slots run in the order declared and share dir_, so files written by one test are still there
// for the next. A file containing "word" added ahead of the first search would change its counts.
class TestFindInFiles : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase()
    {
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
    }
    void results_come_grouped_and_open_on_enter();
    void stop_and_invalid_expression();
    void opened_tab_selects_the_match();
};

void TestFindInFiles::results_come_grouped_and_open_on_enter()
{
    write_file(dir_.path() + "/a.py", "x = 1\nprint(x)  # word\n");
    write_file(dir_.path() + "/lib/b.py", "word word\n\nWORD\n");
    write_file(dir_.path() + "/lib/c.txt", "nothing\n");
    Opened opened;
    // The callback writes into opened by reference, so opened is declared first and outlives the
    // window.
    FindInFilesWindow window(nullptr, [&](const QString& path, int line, int column, int length) {
        opened = {path, line, column, length};
    });
    window.set_folder(dir_.path());
    window.exclude_line->clear();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.find_line->setFocus();
    QTest::keyClicks(window.find_line, QStringLiteral("word"));
    // The spy exists before Return is pressed, so even a search that ends at once is counted.
    QSignalSpy finished(&window, &FindInFilesWindow::search_finished);
    QTest::keyClick(window.find_line, Qt::Key_Return);
    QVERIFY(window.is_searching() || finished.count() == 1);
    // wait() looks for a further signal, so it would time out if the one signal had already come;
    // the count is checked first.
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY(!window.is_searching());

    QCOMPARE(window.results->topLevelItemCount(), 2);
    QTreeWidgetItem* a = window.results->topLevelItem(0);
    QTreeWidgetItem* b = window.results->topLevelItem(1);
    QCOMPARE(a->text(0), QStringLiteral("a.py (1)"));
    // The number counts matching lines, not matches: "word word" holds two matches but makes one
    // row.
    QCOMPARE(b->text(0), QStringLiteral("%1 (2)").arg(QDir::toNativeSeparators("lib/b.py")));
    QCOMPARE(b->child(0)->text(0), QStringLiteral("1: word word"));
    QCOMPARE(b->child(1)->text(0), QStringLiteral("3: WORD"));
    // Three rows, one from a.py and two from b.py, in two files.
    QVERIFY(window.windowTitle().contains(tavri::test::en("search_summary").arg(3).arg(2)));

    // Down from the query reaches the first result; Enter opens it, then the next one.
    QTest::keyClick(window.find_line, Qt::Key_Down);
    QCOMPARE(window.results->currentItem(), a->child(0));
    QTest::keyClick(window.results, Qt::Key_Return);
    QCOMPARE(opened.path, dir_.path() + "/a.py");
    QCOMPARE(opened.line, 1);
    QCOMPARE(opened.column, 12);
    QCOMPARE(opened.length, 4);
    window.results->setCurrentItem(b->child(1));
    QTest::keyClick(window.results, Qt::Key_Return);
    QCOMPARE(opened.path, dir_.path() + "/lib/b.py");
    // The row reads "3: WORD" because rows number lines from 1, while the callback gets them from
    // 0.
    QCOMPARE(opened.line, 2);

    // Match case and an include pattern narrow it down.
    window.match_case->setChecked(true);
    // The patterns let in c.txt and a.py and shut out b.py; c.txt has no match, so one group is
    // left.
    window.include_line->setText(QStringLiteral("*.txt, a.*"));
    window.start_search();
    QVERIFY(finished.wait(10000));
    QCOMPARE(window.results->topLevelItemCount(), 1);
    QCOMPARE(window.results->topLevelItem(0)->text(0), QStringLiteral("a.py (1)"));
}

void TestFindInFiles::stop_and_invalid_expression()
{
    // Enough files that the search is still running when Stop comes.
    QTemporaryDir many;
    for (int i = 0; i < 3000; ++i)
        write_file(many.path() + QStringLiteral("/d%1/f%2.txt").arg(i / 100).arg(i), QByteArray(2000, 'z') + "\nhit\n");
    FindInFilesWindow window(nullptr, {});
    window.set_folder(many.path());
    window.find_line->setText(QStringLiteral("hit"));
    QSignalSpy finished(&window, &FindInFilesWindow::search_finished);
    window.start_search();
    // Called with no event loop turn since the start. A stopped search still emits
    // search_finished, with the summary marked as cancelled.
    window.stop_search();
    QVERIFY(finished.wait(10000));
    const auto summary = finished.first().first().value<tavri::FileSearchSummary>();
    QVERIFY(summary.cancelled);
    QVERIFY(summary.files_searched < 3000);
    QVERIFY(window.summary->text().contains(tavri::test::en("search_stopped")));

    window.regular_expression->setChecked(true);
    window.find_line->setText(QStringLiteral("hit("));
    window.start_search();
    // The unclosed group is refused inside start_search itself, so there is no signal to wait for,
    // and rows of the earlier search are gone.
    QVERIFY(!window.is_searching());
    QCOMPARE(window.results->topLevelItemCount(), 0);
    QVERIFY(window.summary->text().startsWith(tavri::test::en("invalid_expression").arg(QString()).trimmed()));
}

void TestFindInFiles::opened_tab_selects_the_match()
{
    const QString line = QString(45, u'a') + QStringLiteral("needle") + QString(45, u'b');
    write_file(dir_.path() + "/long.txt", ("first\n" + line + "\nlast\n").toUtf8());
    EditorTab tab(dir_.path() + "/long.txt");
    // The sizes go in before reload, which splits the text by them; more blocks than lines shows
    // that the 96-character line was really split.
    tavri::set_piece_sizes(*tab.document(), {20, 10});
    tab.reload();
    QVERIFY(tab.document()->blockCount() > tavri::line_count(*tab.document()));
    // Column 45 is counted in the whole line, past the 45 leading letters, and not in the block
    // that holds the match.
    SearchCommands::select_in_tab(&tab, 1, 45, 6);
    // Read through the helper because QTextCursor::selectedText puts a separator wherever the
    // selection crosses from one block to the next.
    QCOMPARE(tavri::selected_text(tab.textCursor()), QStringLiteral("needle"));
    QCOMPARE(tavri::line_number(tab.textCursor().block()), 1);
}

TAVRI_TEST_MAIN(TestFindInFiles)
#include "test_findinfiles.moc"
