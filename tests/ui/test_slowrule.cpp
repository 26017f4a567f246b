/*
 * Shows a real editor over four lines of text with two highlight rules, one cheap and one that
 * backtracks, then reads the outcome from each block's layout and from a signal spy. The spy must
 * be connected before the editor is shown, or an early signal would be missed. The repaint and the
 * pass through the event loop come before the checks.
 */
#include "highlighter.h"
#include "lazyformatter.h"
#include "tavritest.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>

// A rule file whose expression backtracks without end: the editor still shows its lines, the
// other rules still format them, and the first such line is told of once.
class TestSlowRule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slow_rule_is_cut_and_told_once()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("slow.hl");
        tavri::test::write_file(path, "^\\w = {\"foreground\": [255, 0, 0]};\n(a+)+$ = {\"foreground\": [0, 0, 255]};\n");
        // The closing "b" makes "(a+)+$" fail at the end, so a backtracking matcher goes on to try
        // the countless ways to split 3000 letters into groups.
        const QString hostile = QString(3000, 'a') + "b";
        QPlainTextEdit edit;
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.resize(500, 300);
        edit.setPlainText(QStringList({"plain", hostile, hostile, hostile}).join('\n'));
        auto* highlighter = new Highlighter(path, edit.document());
        QSignalSpy told(highlighter->formatter(), &LazyFormatter::slow_rule);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.viewport()->repaint();
        QCoreApplication::processEvents();

        for (int n : {1, 2, 3}) {
            const QTextBlock block = edit.document()->findBlockByNumber(n);
            QVERIFY(highlighter->formatter()->is_formatted(block));
            const auto formats = block.layout()->formats();
            // The one range is that of "^\w", one character from column 0; the second rule adds
            // nothing.
            QCOMPARE(formats.size(), 1);
            QCOMPARE(formats[0].start, 0);
            QCOMPARE(formats[0].length, 1);
        }
        // Three hostile lines give one signal. Its argument 2 counts from one: block 1, after
        // "plain".
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0][0].toInt(), 2);
        QCOMPARE(tavri::slow_rule_message(2),
                 QString("A highlight rule takes too long on line 2; part of the line is shown without colours"));
    }
};

TAVRI_TEST_MAIN(TestSlowRule)
#include "test_slowrule.moc"
