// The keyboard alone: switching tabs, opening the menu bar, mnemonics in every language, the
// settings dialog, Go to line.
#include "inputdialog.h"
#include "keyboardnavigation.h"
#include "languagesettingsdialog.h"
#include "languageregistry.h"
#include "linepieces.h"
#include "startup.h"
#include "defaults.h"
#include "mnemonickeeper.h"
#include "mnemonics.h"
#include "settings.h"
#include "settingsdialog.h"
#include "workspace_support.h"

#include <QInputDialog>
#include <QMenuBar>
#include <QRadioButton>
#include <QSet>

using namespace workspace_test;

// Synthesised key events drive a window built by a Fixture, and the tests check where the focus,
// the current tab, the menus and the settings end up. Each data row builds its own Fixture, but
// the language list, the "Settings" group and the style table belong to the process, so init()
// puts the language and the styles back before each row. Keys go to a widget that can take them,
// which is why the tests that type into a window activate it first. Labels are compared in two
// ways: mnemonic_of() reads the mark, plain_label() reads the text without it.
class TestKeyboard : public QObject {
    Q_OBJECT

    static void activate(QWidget* window)
    {
        // Activation is asked of the window system and arrives later, so the helper waits for it.
        // QVERIFY returns from the function it stands in: a timeout marks the test as failed, but
        // the caller carries on.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Every labelled item of `actions` has a mnemonic, none twice, and reads as `plain` says.
    static void check_marked(const QList<QAction*>& actions, const QString& where)
    {
        // The set lives for one list of actions, since a letter has to be unique just among items
        // offered together. The File menu and the Edit menu may both use the same one.
        QSet<QChar> letters;
        for (QAction* action : actions) {
            // Separators, unlabelled and hidden actions cannot be picked by letter, so they need
            // no mark. isVisible() is the action's own property, not whether it is on screen: the
            // items of a closed menu are still checked.
            if (action->isSeparator() || action->text().isEmpty() || !action->isVisible())
                continue;
            const QChar letter = tavri::mnemonic_of(action->text());
            QVERIFY2(!letter.isNull(), qPrintable(where + ": " + action->text()));
            QVERIFY2(!letters.contains(letter), qPrintable(where + ": " + action->text()));
            letters.insert(letter);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the first test. The list loaded here is shared by the whole process,
        // so a language that one test adds is still there in the tests after it.
        tavri::prepare_config_folder(tavri::CONFIG_PATH());
        tavri::language_list().load(tavri::config_item("languages.json"), tavri::CONFIG_PATH());
    }
    void init()
    {
        // QtTest calls this before each test and each data row. The tests switch languages and
        // pick a style, so both start afresh here, before a Fixture builds its window; clearing
        // the application's style sheet drops whatever an earlier test applied.
        tavri::open_group("Settings")->setValue("Language", "en");
        tavri::style() = {{"Light", "QWidget {}"}, {"System", ""}, {"Dark", "QMenu {}"}};
        qApp->setStyleSheet(QString());
    }

    void ctrl_tab_and_page_keys_switch_tabs_data()
    {
        // "indexes" holds the tab expected after each of three presses, starting from tab 0 of
        // three. Going right gives 1, 2 and then wraps to 0; going left wraps at once to 2, then
        // gives 1 and 0.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("Ctrl+Tab goes right, round the end") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << QList<int>{1, 2, 0};
        // Qt reports Tab with Shift held as Key_Backtab, so the row sends that key rather than
        // Key_Tab.
        QTest::newRow("Ctrl+Shift+Tab goes left") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                  << QList<int>{2, 1, 0};
        QTest::newRow("Ctrl+PgDown") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << QList<int>{1, 2, 0};
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << QList<int>{2, 1, 0};
    }
    void ctrl_tab_and_page_keys_switch_tabs()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, indexes);
        Fixture f;
        for (const char* name : {"a.py", "b.py", "c.py"})
            f.window->add_tab(f.file(name, "one\ntwo\n"));
        f.window->tabs()->setCurrentIndex(0);
        activate(f.window.get());
        f.tab(0)->setFocus();
        // The presses build on each other: each goes to whatever has the focus at that moment.
        // Checking the focus as well as the index shows that the editor of the new tab took it, so
        // typing would land in the tab the user sees.
        for (int expected : indexes) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(f.window->tabs()->currentIndex(), expected);
            QCOMPARE(QApplication::focusWidget(), f.tab(expected));
        }
        // The key went to no editor: Ctrl+Tab no longer indents.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.tab(i)->document_text(), QString("one\ntwo\n"));
    }

    void f10_and_alt_open_the_menu_bar_data()
    {
        QTest::addColumn<bool>("alt");
        QTest::newRow("F10") << false;
        QTest::newRow("Alt alone") << true;
    }
    void f10_and_alt_open_the_menu_bar()
    {
        QFETCH(bool, alt);
        Fixture f;
        f.window->add_tab(f.file("a.py"));
        activate(f.window.get());
        // focusWidget() is null when nothing in the application has the focus, and the key events
        // need a widget to go to.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get();
        if (alt) {
            // Alt with another key does nothing of the kind.
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            // Z arrives between the press and the release of Alt, so the release must leave the
            // File menu closed. The second press and release have nothing in between and count as
            // Alt alone.
            QTest::keyClick(focus, Qt::Key_Z, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt);
            QVERIFY(!f.window->controls().file_menu->isVisible());
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt);
        } else {
            QTest::keyClick(focus, Qt::Key_F10);
        }
        // Holds both when the menu has dropped down and when its title is merely highlighted; the
        // steps below bring the two cases together.
        QTRY_COMPARE(f.window->menuBar()->activeAction(), f.window->controls().file_menu->menuAction());
        // A style whose menu bar answers Alt itself only highlights the first title; Down opens it.
        if (!f.window->controls().file_menu->isVisible())
            QTest::keyClick(f.window->menuBar(), Qt::Key_Down);
        QTRY_VERIFY(f.window->controls().file_menu->isVisible());
        // The open menu shows its marks.
        check_marked(f.window->controls().file_menu->actions(), "File menu");
        f.window->controls().file_menu->close();
    }

    void menus_have_unique_mnemonics_in_every_language_data()
    {
        // The rows come from language_codes(), so a language added to that list is tested without
        // a change here.
        QTest::addColumn<QString>("code");
        for (const QString& code : tavri::language_codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    void menus_have_unique_mnemonics_in_every_language()
    {
        QFETCH(QString, code);
        Fixture f;
        // The menu bar is checked just as the switch leaves it. The menus are not opened in this
        // test, so each gets mark_menu() by hand before its items are checked.
        f.window->select_language(code);
        check_marked(f.window->menuBar()->actions(), "menu bar");
        // Taking the mark out must give back the translated text exactly: marking may add to a
        // label but not change its wording.
        QCOMPARE(tavri::plain_label(f.window->controls().file_menu->title()), tavri::text("file_menu", code));
        for (QMenu* menu : {f.window->controls().file_menu, f.window->controls().edit_menu, f.window->controls().view_menu, f.window->controls().proj_menu,
                            f.window->controls().git_menu, f.window->controls().about_menu}) {
            MnemonicKeeper::mark_menu(menu);
            check_marked(menu->actions(), menu->title());
        }
        QCOMPARE(tavri::plain_label(f.window->controls().save_as_btn->text()), tavri::text("save_as_btn", code));
        // Switching again marks the new labels; a mark never doubles.
        f.window->select_language(code == "en" ? "ru" : "en");
        check_marked(f.window->menuBar()->actions(), "menu bar after a switch");
        // A label like "&File" passes. "&&File", which Qt would show as a literal ampersand,
        // fails, and so does "&F&ile" with its two marks.
        for (QAction* action : f.window->menuBar()->actions())
            QVERIFY2(!action->text().contains("&&") && action->text().count('&') <= 1, qPrintable(action->text()));
    }

    void open_settings_dialog_follows_the_language()
    {
        Fixture f;
        SettingsDialog* dialog = f.window->settings_dialog();
        dialog->show();
        // Buttons and group titles go into one list because they share the Alt letters of the
        // dialog. Buttons whose window() is another one, such as a child dialog, are left out. The
        // lambda collects anew on each call, so it sees the labels of the current language.
        auto marked_texts = [dialog] {
            QStringList labels;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (!button->text().isEmpty() && button->window() == dialog)
                    labels.append(button->text());
            for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
                labels.append(group->title());
            return labels;
        };
        for (const char* code : {"de", "ch", "ru"}) {
            f.window->select_language(code);
            // The open dialog may take up the new language a little after the switch, so the first
            // label is waited for; the others are then compared without waiting.
            QTRY_COMPARE(tavri::plain_label(dialog->reset_languages_btn->text()), tavri::text("reset_btn", code));
            QCOMPARE(tavri::plain_label(dialog->autosave->text()), tavri::text("autosave", code));
            QSet<QChar> letters;
            for (const QString& label : marked_texts()) {
                const QChar letter = tavri::mnemonic_of(label);
                QVERIFY2(!letter.isNull() && !letters.contains(letter), qPrintable(QString(code) + ": " + label));
                letters.insert(letter);
            }
        }
        // A style chosen by its marked button is still found by name.
        const auto styles = dialog->style_select_group->findChildren<QRadioButton*>();
        QVERIFY(!styles.isEmpty());
        QRadioButton* last = styles.last();
        QVERIFY(!tavri::mnemonic_of(last->text()).isNull());
        last->click();
        // The stored value must be the plain name: a button reading "&Dark" has to leave "Dark" in
        // the settings.
        QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Style").toString(), tavri::plain_label(last->text()));
        dialog->hide();
    }

    void settings_dialog_without_the_mouse()
    {
        Fixture f;
        SettingsDialog* dialog = f.window->settings_dialog();
        dialog->show();
        activate(dialog);
        QVERIFY(dialog->languages_list->count() > 0);
        dialog->languages_list->setCurrentRow(0);
        dialog->languages_list->setFocus();
        const QString first = dialog->languages_list->item(0)->text();
        // Return on the focused list opens a modal dialog, which would block the test here.
        // ModalScript answers it while the key press is still being handled and returns a
        // description of each dialog seen.
        QStringList seen = ModalScript::run([&] { QTest::keyClick(dialog->languages_list, Qt::Key_Return); },
                                            {ModalScript::dismiss()});
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].contains(first + " - Tavri languages"), qPrintable(seen[0]));
        // Back in the dialog, as the window manager leaves it once the modal one closed (offscreen
        // activates nothing by itself).
        activate(dialog);
        // Add is a button, with its mnemonic: Alt and the letter ask for a name.
        const QChar letter = tavri::mnemonic_of(dialog->add_language_btn->text());
        // keyClick() below takes a char, and toLatin1() gives 0 for a letter outside Latin-1, such
        // as a Cyrillic one. The English set by init() therefore matters to this step.
        QVERIFY(!letter.isNull());
        // A mnemonic clicks its button after a short animation: the operation waits for the name.
        seen = ModalScript::run([&] {
                                    QTest::keyClick(dialog, letter.toLatin1(), Qt::AltModifier);
                                    QVERIFY(QTest::qWaitFor([] { return tavri::language_list().contains("Keyboardish"); }));
                                },
                                {[](QWidget* modal) {
                                    auto input = qobject_cast<InputDialog*>(modal);
                                    QVERIFY(input);
                                    input->le->setText("Keyboardish");
                                    input->accept();
                                }});
        QVERIFY(tavri::language_list().contains("Keyboardish"));
        QVERIFY(!dialog->reset_languages_btn->text().isEmpty());
        dialog->hide();
    }

    void go_to_line_counts_file_lines_not_pieces()
    {
        Fixture f;
        // A line three times the limit is held as several text blocks, so block numbers and file
        // lines part ways after it. The file has four lines, and no newline at its end that could
        // add a fifth.
        const QByteArray long_line(3 * tavri::LONG_LINE_LIMIT, 'x');
        f.window->add_tab(f.file("long.txt", "first\n" + long_line + "\nthird\nfourth"));
        EditorTab* tab = f.tab(0);
        QTRY_VERIFY(!tab->is_loading());
        // Confirms the premise: with one block per line the rest of the test would pass even if
        // blocks were counted.
        QVERIFY(tab->document()->blockCount() > 4);
        auto keys = f.window->findChild<KeyboardNavigation*>();
        QVERIFY(keys);
        QCOMPARE(keys->go_to_line_btn->shortcut(), QKeySequence("Ctrl+G"));
        QVERIFY(f.window->controls().edit_menu->actions().contains(keys->go_to_line_btn));
        QString prompt;
        const QStringList seen = ModalScript::run([&] { keys->go_to_line_btn->trigger(); },
                                                  {[&prompt](QWidget* modal) {
                                                      auto input = qobject_cast<QInputDialog*>(modal);
                                                      QVERIFY(input);
                                                      prompt = input->labelText();
                                                      // The upper limit is the number of file lines,
                                                      // although the document has more blocks than that.
                                                      QCOMPARE(input->intMaximum(), 4);
                                                      input->setIntValue(3);
                                                      input->accept();
                                                  }});
        QCOMPARE(tavri::plain_label(prompt), QString("Line (1–4):"));
        QCOMPARE(tavri::line_number(tab->textCursor().block()), 2);
        QCOMPARE(tab->textCursor().block().text(), QString("third"));
        // Beyond the end: the last line.
        KeyboardNavigation::go_to_line(tab, 99);
        QCOMPARE(tab->textCursor().block().text(), QString("fourth"));
        KeyboardNavigation::go_to_line(tab, 2);
        QCOMPARE(tab->textCursor().position(), tavri::line_block(*tab->document(), 1).position());
        QCOMPARE(tab->textCursor().positionInBlock(), 0);
    }
};

TAVRI_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
