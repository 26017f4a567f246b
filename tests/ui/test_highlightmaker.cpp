/*
 * Drives the dialog that edits a rule file: the file is split into rows of a pattern field and a
 * parameter field, and saving joins the rows into text again. The cases write a file, build the
 * dialog on it, act on its rows or buttons, and compare the bytes on disk. Much of the checking is
 * about what saving must keep: odd entries, a file that could not be decoded, and a second save
 * that changes nothing. The default rule files are written anew before each case, so a case may
 * overwrite them freely.
 */
#include "defaults.h"
#include "highlightmaker.h"
#include "lineedit.h"
#include "modalscript.h"
#include "settings.h"
#include "startup.h"
#include "tavritest.h"

#include <QContextMenuEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

class TestHighlightMaker : public QObject {
    Q_OBJECT

    QString highlights() const { return CONFIG_PATH() + "/highlights/"; }

private Q_SLOTS:
    void initTestCase() { QVERIFY(prepare_config_folder(CONFIG_PATH()).isEmpty()); }
    // Qt Test runs this before each case and each data row, so edits to python.hl or json.hl in
    // one case do not reach the next.
    void init()
    {
        for (const QString& name : DEFAULT_RULE_FILES()) {
            QString error;
            QVERIFY(write_default_rule_file(CONFIG_PATH(), name, &error));
        }
    }

    // The Default button depends on the full path, not on how the name ends: a python.hl in
    // another folder and mypython.hl hold the same 12 rules but get no button. php.hl has none
    // either.
    void rows_and_default_button_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("has_default");
        QTest::newRow("python.hl") << "python.hl" << 12 << true;
        QTest::newRow("html.hl") << "html.hl" << 3 << true;
        QTest::newRow("json.hl") << "json.hl" << 4 << true;
        QTest::newRow("php.hl") << "php.hl" << 6 << false;
        QTest::newRow("copy elsewhere") << "../elsewhere/python.hl" << 12 << false;
        QTest::newRow("other name ending alike") << "mypython.hl" << 12 << false;
    }
    void rows_and_default_button()
    {
        QFETCH(QString, path);
        QFETCH(int, rows);
        QFETCH(bool, has_default);
        const QString file = highlights() + path;
        // The last two rows name files that are not there yet; they get the Python rules, which is
        // why they expect 12 rows too.
        if (!QFileInfo::exists(file))
            write_file(file, DEFAULT_RULES_PYTHON.toLocal8Bit());
        HighlightMaker maker(file, "t");
        QCOMPARE(maker.strings().size(), rows);
        QCOMPARE(maker.default_btn != nullptr, has_default);
        QCOMPARE(maker.highlighter, file);
        QVERIFY(maker.load_error.isEmpty());
    }

    void many_rows_scroll_inside_a_dialog_of_screen_size()
    {
        QByteArray text;
        // Enough rows that a dialog sized to its content would be far taller than any screen.
        for (int i = 0; i < 20000; ++i)
            text += "word" + QByteArray::number(i) + " = {\"foreground\": [1, 2, 3]};\n";
        const QString file = highlights() + "many.hl";
        write_file(file, text);
        HighlightMaker maker(file, "t");
        maker.show();
        // As in use: the event loop runs while the dialog is open.
        QCoreApplication::processEvents();
        QCOMPARE(maker.strings().size(), 20000);
        auto* scroll = maker.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(maker.height() < 2000);
        // A maximum above zero means the rows are taller than the visible area, so they scroll and
        // do not stretch the dialog.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    void construction_labels_and_fields()
    {
        auto settings = open_group("Settings");
        settings->setValue("Language", "de");
        settings->sync();
        // The labels are taken from the language in force while the dialog is built. English is
        // stored again before the first check, so a failing check cannot leave German behind for
        // later cases.
        HighlightMaker maker(highlights() + "python.hl", "python.hl - Tavri highlight maker");
        settings->setValue("Language", "en");
        settings->sync();
        QCOMPARE(maker.windowTitle(), QString("python.hl - Tavri highlight maker"));
        QCOMPARE(maker.minimumSize(), QSize(300, 300));
        QCOMPARE(maker.add_btn->text(), QString("Hinzufügen"));
        QCOMPARE(maker.save_btn->text(), QString("Speichern"));
        QCOMPARE(maker.default_btn->text(), QString("Standard"));
        // The third rule of the default Python file. The parameter field shows the object without
        // its outer braces; saving puts them back.
        HighlightMakerString* third = maker.strings()[2];
        QCOMPARE(third->rstring->text(), QString("\\b(def|class) \\w+\\b"));
        QCOMPARE(third->json_params->text(), QString("\"foreground\": [80, 160, 255]"));
        QCOMPARE(third->remove_btn->text(), QString("-"));
        // Each field gets its menu at the first right click.
        for (QLineEdit* field : {third->rstring, third->json_params}) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(10, 10));
            QApplication::sendEvent(field, &event);
            auto* menu = field->findChild<LineEditMenu*>();
            QVERIFY(menu);
            QVERIFY(menu->isVisible());
            // The menu is made at the click, when the stored language is English again, so it is
            // not in German like the buttons.
            QCOMPARE(menu->undo->text(), QString("Undo"));
            menu->hide();
        }
    }

    void save_twice_gives_the_same_bytes()
    {
        const QString file = highlights() + "python.hl";
        {
            // The inner block ends the first dialog, so the second reads the file as it was saved.
            HighlightMaker maker(file, "t");
            QVERIFY(maker.save_highlighter());
        }
        const QByteArray once = read_file(file);
        // Saving ends each entry with ";" and a line break, and the default text has no break at
        // its end. The first save therefore adds one byte, and the second must add none.
        QCOMPARE(once, (DEFAULT_RULES_PYTHON + "\n").toLocal8Bit());
        HighlightMaker again(file, "t");
        QVERIFY(again.save_highlighter());
        QCOMPARE(read_file(file), once);
    }

    void a_file_not_read_whole_is_never_written_over()
    {
        const QString file = highlights() + "undecodable.hl";
        // The bytes ff fe are not valid UTF-8, so the second entry cannot be decoded. Saving just
        // the part that was understood would lose the rest.
        const QByteArray bytes("\\bx\\b = {};\n\xff\xfe = {};");
        write_file(file, bytes);
        HighlightMaker maker(file, "t");
        QVERIFY(!maker.load_error.isEmpty());
        // Starts as true, so the check below also fails if the call never ran.
        bool saved = true;
        ModalScript::run([&] { saved = maker.save_highlighter(); },
                         {[](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }});
        QVERIFY(!saved);
        QCOMPARE(read_file(file), bytes);
    }

    void unusual_entries_are_saved_back_intact()
    {
        const QString file = highlights() + "odd.hl";
        // Forms that a strict split would damage: two separators, no separator, spaces outside the
        // braces, a list in place of an object, and spaces inside the braces.
        const QByteArray text = "a = b = {\"x\": 1};\nno separator here;\nx =  {\"a\": 1} ;\ny = [1];\n"
                                "\\w+ = { \"italic\": 1 };\n";
        write_file(file, text);
        HighlightMaker maker(file, "t");
        QCOMPARE(maker.strings().size(), 5);
        // With two separators the second one divides the entry, so the pattern keeps "a = b".
        QCOMPARE(maker.strings()[0]->rstring->text(), QString("a = b"));
        QCOMPARE(maker.strings()[1]->rstring->text(), QString("no separator here"));
        // Braces are taken off only when they are the first and last characters. Here spaces
        // surround them, so the field holds the value whole and saving adds no second pair.
        QCOMPARE(maker.strings()[2]->json_params->text(), QString(" {\"a\": 1} "));
        QVERIFY(maker.save_highlighter());
        QCOMPARE(read_file(file), text);
    }

    void add_and_remove_rows()
    {
        const QString file = highlights() + "rows.hl";
        write_file(file, "a = {};\nb = {};");
        HighlightMaker maker(file, "t");
        // The rows are now a, b and two empty ones. Removing index 0 leaves b and the two; index 2
        // is then the second empty row, and index 1 the one that becomes "new".
        maker.add_string();
        maker.add_string();
        QCOMPARE(maker.strings().size(), 4);
        maker.strings()[0]->remove_btn->click();  // a row read from the file
        maker.strings()[2]->remove_btn->click();  // the second added row
        maker.strings()[1]->rstring->setText("new");
        maker.strings()[1]->json_params->setText("\"italic\": 1");
        QVERIFY(maker.save_highlighter());
        QCOMPARE(read_file(file), QByteArray("b = {};\nnew = {\"italic\": 1};\n"));
        // A row left empty is saved all the same, as " = {};".
        maker.add_string();
        QVERIFY(maker.save_highlighter());
        QCOMPARE(read_file(file), QByteArray("b = {};\nnew = {\"italic\": 1};\n = {};\n"));
    }

    void default_restores_and_closes()
    {
        const QString file = highlights() + "json.hl";
        write_file(file, "x = {};");
        HighlightMaker maker(file, "t");
        maker.show();
        QVERIFY(test::click_button(&maker, "Default"));
        QCOMPARE(maker.result(), int(QDialog::Accepted));
        QVERIFY(!maker.isVisible());
        // The button writes the default text itself, so there is no final line break as there
        // would be after a save from the rows.
        QCOMPARE(read_file(file), DEFAULT_RULES_JSON.toLocal8Bit());
    }

    void unreadable_file_and_failed_save_are_reported()
    {
        const QString file = CONFIG_PATH() + "/missing-folder/r.hl";
        // One OK for the message about reading, one for the message about saving.
        ModalScript script({ModalScript::click("OK"), ModalScript::click("OK")});
        HighlightMaker maker(file, "t");
        QVERIFY(maker.strings().isEmpty());
        // Building the dialog only records the failed read; the message comes from the event loop
        // once the dialog is shown, hence the waiting check.
        maker.show();
        QTRY_COMPARE(script.seen.size(), 1);
        QVERIFY(script.seen[0].contains(file));

        maker.add_string();
        QVERIFY(!maker.save_highlighter());
        // No wait is needed here: the save does not return before its message has been closed.
        QCOMPARE(script.seen.size(), 2);
        QVERIFY(script.seen[1].contains(file));
        QVERIFY(script.check());
        QVERIFY(!QFileInfo::exists(file));
    }
};

TAVRI_TEST_MAIN(TestHighlightMaker)
#include "test_highlightmaker.moc"
