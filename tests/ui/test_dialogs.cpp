/*
 * Drives real dialogs and a line edit's context menu through clicks and keys, and checks labels,
 * answers and closing behaviour in several languages. A blocking call such as wait() or exec()
 * runs inside ModalScript::run, whose answers act on the dialog from a timer while the call waits.
 * Texts depend on the stored "Language" setting, so a test sets it before it builds a box, and
 * cleanup() puts English back for the next one.
 */
#include "inputdialog.h"
#include "lineedit.h"
#include "modalscript.h"
#include "settings.h"
#include "tavritest.h"
#include "texts.h"
#include "warning.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QPushButton>

using tavri::test::click_button;

class TestDialogs : public QObject {
    Q_OBJECT

    void set_language(const QString& code) { tavri::open_group("Settings")->setValue("Language", code); }

    // Sorted, because the order of buttons in a message box depends on the platform's style. The
    // expected lists in button_sets_data() must therefore be written in sorted order too.
    static QStringList button_texts(QWidget* box)
    {
        QStringList texts;
        for (QPushButton* button : box->findChildren<QPushButton*>())
            texts.append(button->text());
        texts.sort();
        return texts;
    }

private Q_SLOTS:
    // Runs after each test and each data row. The setting is stored outside the boxes, so without
    // this a row in German would leave its language to tests that expect "Cancel" or "Later".
    void cleanup() { set_language("en"); }

    void button_sets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("save ru") << int(WarningMessageBox::SAVE) << "ru" << QStringList{"Не сохранять", "Отмена", "Сохранить"};
        QTest::newRow("update de") << int(WarningMessageBox::UPDATE) << "de" << QStringList{"Aktualisieren", "Stornieren"};
        QTest::newRow("restart en") << int(WarningMessageBox::RESTART) << "en" << QStringList{"Later", "Restart now"};
        // 9 stands for a type the box does not know: it must still offer a way out, a single OK.
        QTest::newRow("unknown type is info") << 9 << "de" << QStringList{"OK"};
    }
    void button_sets()
    {
        QFETCH(int, type);
        QFETCH(QString, code);
        QFETCH(QStringList, labels);
        set_language(code);
        WarningMessageBox box(nullptr, TextKey{"warning_text"}, TextKey{"save_warning"}, type);
        QCOMPARE(button_texts(&box), labels);
        QCOMPARE(box.windowTitle(), tavri::text("warning_text", code));
        QCOMPARE(box.text(), tavri::text("save_warning", code));
        QCOMPARE(box.icon(), QMessageBox::NoIcon);
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QCOMPARE(box.styleSheet(), QString("QPushButton {min-width: 150px}"));
    }

    void clicked_label_is_returned()
    {
        set_language("ru");
        WarningMessageBox box(nullptr, TextKey{"warning_text"}, TextKey{"save_warning"}, WarningMessageBox::SAVE);
        QString answer;
        ModalScript::run([&] { answer = box.wait(); }, {ModalScript::click("Отмена")});
        QCOMPARE(answer, QString("Отмена"));
        // The answer is the label in the language of the moment, so it is recognised by looking it
        // up among the translations of its key rather than by comparing it with one text.
        QVERIFY(tavri::text_all("cancel_btn").contains(answer));
    }

    void escape_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("answer");
        QTest::newRow("save gives cancel") << int(WarningMessageBox::SAVE) << "Cancel";
        QTest::newRow("update gives cancel") << int(WarningMessageBox::UPDATE) << "Cancel";
        QTest::newRow("info gives ok") << int(WarningMessageBox::INFO) << "OK";
    }
    void escape()
    {
        QFETCH(int, type);
        QFETCH(QString, answer);
        // A plain QString title is shown as it stands, while a TextKey is looked up in the current
        // language; this box mixes the two.
        WarningMessageBox box(nullptr, QString("Tavri Updater"), TextKey{"update_not"}, type);
        QCOMPARE(box.windowTitle(), QString("Tavri Updater"));
        QString given;
        ModalScript::run([&] { given = box.wait(); }, {[](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }});
        QCOMPARE(given, answer);
    }

    void restart_box_ignores_escape_and_close()
    {
        WarningMessageBox box(nullptr, TextKey{"restart_btn"}, TextKey{"restart_warning"}, WarningMessageBox::RESTART);
        QString answer;
        // Neither Escape nor close() may end this box, so the answer must click "Later" at the
        // end, or wait() would not return. A QVERIFY that fails in here leaves only the lambda,
        // not the test.
        ModalScript::run([&] { answer = box.wait(); }, {[](QWidget* w) {
                             QTest::keyClick(w, Qt::Key_Escape);
                             w->close();
                             QVERIFY(w->isVisible());
                             QVERIFY(click_button(w, "Later"));
                         }});
        QCOMPARE(answer, QString("Later"));
    }

    void input_dialog_keeps_text_however_closed()
    {
        InputDialog dialog("Name", "Enter name:", nullptr);
        ModalScript::run([&] { dialog.exec(); }, {[](QWidget* w) {
                             auto input = qobject_cast<InputDialog*>(w);
                             QVERIFY(input);
                             // Escape is sent after the typing, so the check below shows that the
                             // text outlives a cancelled dialog.
                             QTest::keyClicks(input->le, "Rust");
                             QTest::keyClick(w, Qt::Key_Escape);
                         }});
        QCOMPARE(dialog.text_value(), QString("Rust"));
        QCOMPARE(dialog.ok->text(), QString("OK"));
        QVERIFY(dialog.ok->isDefault());
    }

    void a_missing_or_extra_dialog_fails_the_script()
    {
        // The answer finds no dialog: the test fails instead of the answer waiting for a later one.
        QEXPECT_FAIL("", "an expected dialog never came", Continue);
        // The operation opens nothing, so the one answer is left over. QEXPECT_FAIL applies to the
        // next check alone and turns an unexpected pass into a failure, so it must stand directly
        // before the run.
        ModalScript::run([] {}, {ModalScript::click("OK")});
        // A dialog beyond the answers is closed without acting (Cancel) and fails the test.
        WarningMessageBox box(nullptr, TextKey{"warning_text"}, TextKey{"save_warning"}, WarningMessageBox::SAVE);
        QString answer;
        QEXPECT_FAIL("", "a dialog beyond the script", Continue);
        const QStringList seen = ModalScript::run([&] { answer = box.wait(); });
        QCOMPARE(seen.size(), 1);
        // The box was closed by the button that Escape stands for, so wait() gives Cancel and not
        // Save.
        QCOMPARE(answer, tavri::text("cancel_btn", "en"));
    }

    void line_edit_menu_relabels_at_each_opening()
    {
        QLineEdit field;
        auto menu = new LineEditMenu(&field);
        QCOMPARE(menu->parent(), &field);
        // The menu already exists when the language changes; German labels below show that they
        // are read at the opening, not at construction.
        set_language("de");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(10, 10));
        QApplication::sendEvent(&field, &event);
        QStringList labels;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                labels.append(action->text());
        QCOMPARE(labels, QStringList({"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"}));
        QCOMPARE(menu->select_all->shortcut(), QKeySequence(QKeySequence::SelectAll));
        menu->hide();
        field.setText("abc");
        menu->select_all->trigger();
        QCOMPARE(field.selectedText(), QString("abc"));
    }
};

TAVRI_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
