// The line-number gutter and the current-line tint.
#include "editortab_fixture.h"

class TestEditorTabGutter : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    void gutter_width_follows_the_digits()
    {
        auto tab = shown_tab(QString("x\n").repeated(98));
        QCOMPARE(tab->blockCount(), 99);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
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

    // Each row the gutter paints: a line's number and " |"; a row that continues a long line
    // held as pieces carries "|" alone, with no number.
    void gutter_labels_each_row_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("short file") << "a\nb\nc" << QStringList{"1 |", "2 |", "3 |"};
        QTest::newRow("empty file") << "" << QStringList{"1 |"};
        QTest::newRow("a long line in pieces")
            << "short\n" + QString(45, u'x') + "\nend"
            << QStringList{"1 |", "2 |", "|", "|", "|", "|", "3 |"};
    }

    void gutter_labels_each_row()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, labels);
        auto tab = open(QStringLiteral("rows.txt"), text.toUtf8());
        tavri::set_piece_sizes(*tab->document(), {20, 10});
        tab->reload();
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        // The rows as the gutter paints them (its paint event walks the same rows).
        QCOMPARE(tab->gutter_labels(), labels);
    }

    // Settings' font size typed as 400 and then 9: the text and the numbers come back at once,
    // not behind the margin made for 400 points until the caret moves.
    void a_font_change_lays_out_the_gutter_and_the_text()
    {
        auto tab = shown_tab(QString("x = 1\n").repeated(120));
        for (const int size : {400, 9}) {
            QFont font = tab->font();
            font.setPointSize(size);
            tab->setFont(font);
            QCoreApplication::processEvents();
            QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);
            QCOMPARE(tab->line_num->width(), tab->line_number_area_width());
        }
        QVERIFY(tab->viewport()->width() > 300);
        QVERIFY(tab->line_num->isVisible());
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
        auto tab = open(QStringLiteral("n.txt"), QByteArray("x\n").repeated(lines - 1));
        QCOMPARE(tab->blockCount(), lines);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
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
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        tab->highlight_current_line();
        const auto selections = tab->extraSelections();
        QCOMPARE(selections.size(), 1);
        QCOMPARE(selections[0].format.background().color(), QColor(230, 230, 230));
        QVERIFY(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
        QVERIFY(!selections[0].cursor.hasSelection());
        QCOMPARE(selections[0].cursor.position(), 6);

        palette.setColor(QPalette::Window, QColor(5, 100, 9));
        tab->setPalette(palette);
        tab->highlight_current_line();
        QCOMPARE(tab->extraSelections()[0].format.background().color(), QColor(0, 90, 0));
    }
};

TAVRI_TEST_MAIN(TestEditorTabGutter)
#include "test_editortab_gutter.moc"
