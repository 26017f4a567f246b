// The sheet a style gives the application: a text of comments and white space alone is no sheet.
#include "startup.h"
#include "tavritest.h"

// Each data row is a text and the sheet expected for it. The result is either an empty string or
// the text itself, unchanged.
class TestStyleSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applied_style_sheet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("applied");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("white space") << " \n\t " << "";
        QTest::newRow("a comment, as System's") << "/* Qt's own look: no style sheet. */\n" << "";
        QTest::newRow("two comments") << "/* a */ /* b\n */ " << "";
        QTest::newRow("a rule") << "QMenu { color: red; }" << "QMenu { color: red; }";
        // A rule makes the text a sheet, and the comment before it stays in: the check decides
        // between all and nothing and cuts nothing out.
        QTest::newRow("a comment, then a rule") << "/* x */ QMenu { color: red; }" << "/* x */ QMenu { color: red; }";
        // Without its closing mark this is no comment, so the text is not taken for an empty one.
        QTest::newRow("an unclosed comment is left to Qt") << "/* x" << "/* x";
        QTest::newRow("a lone slash") << "/" << "/";
    }
    void applied_style_sheet()
    {
        QFETCH(QString, text);
        QFETCH(QString, applied);
        QCOMPARE(tavri::applied_style_sheet(text), applied);
    }

    void the_system_style_of_the_build_applies_no_sheet()
    {
        // The sheet is read from the build's output folder, so the styles must be there before
        // this test runs.
        QFile file(QStringLiteral(TAVRI_BIN_DIR) + "/styles/System.qss");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(tavri::applied_style_sheet(QString::fromUtf8(file.readAll())), QString());
    }
};

TAVRI_TEST_MAIN(TestStyleSheet)
#include "test_stylesheet.moc"
