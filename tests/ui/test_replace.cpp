// The Replace window on an editor tab: Replace all as one undo step (also over long lines held as
// pieces, and with changes far apart, which take several slices and edit blocks), Replace one by
// one, and an invalid expression that is shown and never applied.
#include <QtTest>

#include "editortab.h"
#include "linepieces.h"
#include "replacewindow.h"
#include "settings.h"
#include "tavritest.h"

using tavri::test::write_file;

class TestReplace : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    std::unique_ptr<EditorTab> open(const QString& name, const QString& text, tavri::PieceSizes sizes = {})
    {
        const QString path = dir_.path() + u'/' + name;
        write_file(path, text.toUtf8());
        auto tab = std::make_unique<EditorTab>(path);
        if (sizes.limit != tavri::PieceSizes{}.limit) {
            tavri::set_piece_sizes(*tab->document(), sizes);
            tab->reload();
        }
        return tab;
    }

private Q_SLOTS:
    void initTestCase()
    {
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
    }
    void replace_all_is_one_undo_step_data();
    void replace_all_is_one_undo_step();
    void replace_goes_one_match_at_a_time();
    void invalid_expression_is_shown_and_not_applied();
};

void TestReplace::replace_all_is_one_undo_step_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("piece_limit");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    QTest::newRow("plain") << "a cat, a Cat\nno dog" << 0 << "cat" << false << "dog" << "a dog, a dog\nno dog" << 2;
    QTest::newRow("captures and new lines") << "x=1;y=2" << 0 << "(\\w)=(\\d);?" << true << "$2 is $1\\n"
                                            << "1 is x\n2 is y\n" << 2;
    // Pieces of 10 characters: "needle" runs across the breaks between pieces, and what is put
    // in joins and splits pieces; the line stays one line.
    const QString long_line = QStringLiteral("abcneedleabcneedleabcneedleabcneedle\nshort needle");
    QTest::newRow("across the pieces of a long line")
        << long_line << 20 << "needle" << false << "N" << QString(long_line).replace(QStringLiteral("needle"), QStringLiteral("N")) << 5;
    QTest::newRow("growing the pieces of a long line")
        << long_line << 20 << "(needle)" << true << "<$1$1>"
        << QString(long_line).replace(QStringLiteral("needle"), QStringLiteral("<needleneedle>")) << 5;
    // Far apart and many: several slices and edit blocks still undo as one.
    QString many;
    for (int i = 0; i < 40000; ++i)
        many += QStringLiteral("line %1 with word\n").arg(i);
    QTest::newRow("many, far apart") << many << 0 << "word" << false << "term"
                                     << QString(many).replace(QStringLiteral("word"), QStringLiteral("term")) << 40000;
}

void TestReplace::replace_all_is_one_undo_step()
{
    QFETCH(QString, text);
    QFETCH(int, piece_limit);
    QFETCH(QString, query);
    QFETCH(bool, regex);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QFETCH(int, count);
    auto tab = open(QStringLiteral("r.txt"), text, piece_limit ? tavri::PieceSizes{piece_limit, 10} : tavri::PieceSizes{});
    QTRY_VERIFY(!tab->is_loading());
    if (piece_limit)
        QVERIFY(tab->document()->blockCount() > tavri::line_count(*tab->document()));
    const int lines = tavri::line_count(*tab->document());
    ReplaceWindow window(tab.get());
    window.find_line->setText(query);
    window.regular_expression->setChecked(regex);
    window.replace_line->setText(replacement);
    QSignalSpy done(&window, &ReplaceWindow::replace_all_done);
    QVERIFY(!tab->document()->isUndoAvailable());
    window.replace_all();
    QVERIFY(done.wait(20000) || done.count() == 1);
    QCOMPARE(done.first().first().value<qsizetype>(), qsizetype(count));
    QVERIFY(!window.is_busy());
    QCOMPARE(tab->document_text(), expected);
    QCOMPARE(tavri::line_count(*tab->document()), int(expected.count(u'\n')) + 1);
    QCOMPARE(window.message->text(), tavri::test::en("replaced_count").arg(count));
    // One Undo takes it all back, and nothing is left to undo.
    tab->undo();
    QCOMPARE(tab->document_text(), text);
    QVERIFY(!tab->document()->isUndoAvailable());
    QCOMPARE(tavri::line_count(*tab->document()), lines);
    tab->redo();
    QCOMPARE(tab->document_text(), expected);
    QVERIFY(tab->save());
    QCOMPARE(tavri::test::read_file(tab->file), expected.toUtf8());
}

void TestReplace::replace_goes_one_match_at_a_time()
{
    auto tab = open(QStringLiteral("one.txt"), QStringLiteral("a1 a2 A3"));
    ReplaceWindow window(tab.get());
    window.find_line->setText(QStringLiteral("a(\\d)"));
    window.regular_expression->setChecked(true);
    window.replace_line->setText(QStringLiteral("a$1a"));
    // The first Replace only finds; each one after replaces the match shown and finds the next,
    // past what it put in.
    window.replace();
    QCOMPARE(tab->textCursor().selectedText(), QStringLiteral("a1"));
    window.replace();
    QCOMPARE(tab->document_text(), QStringLiteral("a1a a2 A3"));
    QCOMPARE(tab->textCursor().selectedText(), QStringLiteral("a2"));
    window.match_case->setChecked(true);
    window.replace();
    QCOMPARE(tab->document_text(), QStringLiteral("a1a a2a A3"));
    // "A3" differs in case: the next match is the first again.
    QCOMPARE(tab->textCursor().selectedText(), QStringLiteral("a1"));
    QCOMPARE(tab->textCursor().selectionStart(), 0);
}

void TestReplace::invalid_expression_is_shown_and_not_applied()
{
    auto tab = open(QStringLiteral("bad.txt"), QStringLiteral("a(b"));
    ReplaceWindow window(tab.get());
    window.replace_line->setText(QStringLiteral("x"));
    window.find_line->setText(QStringLiteral("a(b"));
    // As plain text the query is fine.
    QVERIFY(window.replace_all_btn->isEnabled());
    window.regular_expression->setChecked(true);
    QVERIFY(window.message->text().startsWith(tavri::test::en("invalid_expression").arg(QString()).trimmed()));
    QVERIFY(!window.replace_all_btn->isEnabled());
    QVERIFY(!window.replace_btn->isEnabled());
    QSignalSpy done(&window, &ReplaceWindow::replace_all_done);
    window.replace_all();
    window.replace();
    QTest::qWait(50);
    QCOMPARE(done.count(), 0);
    QCOMPARE(tab->document_text(), QStringLiteral("a(b"));
    QCOMPARE(tab->document()->availableUndoSteps(), 0);
    // Mended, it works.
    window.find_line->setText(QStringLiteral("a\\(b"));
    QVERIFY(window.message->text().isEmpty());
    window.replace_all();
    QVERIFY(done.wait(5000) || done.count() == 1);
    QCOMPARE(tab->document_text(), QStringLiteral("x"));
}

TAVRI_TEST_MAIN(TestReplace)
#include "test_replace.moc"
