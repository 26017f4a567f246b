// Editor tabs and file commands, the tab bar's menu and recent files.
#include <QMessageBox>
#include "filetree.h"
#include "defaults.h"
#include "functions.h"
#include "highlightmaker.h"
#include "languageregistry.h"
#include "tabbar.h"
#include "textload.h"
#include "workspace_support.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>

using namespace workspace_test;
using tavri::test::read_file;

// Drives an IdeWindow held by a Fixture that each test makes for itself, and reads the outcome
// from the tabs, the status labels, the history and the files on disk. ModalScript::run() performs
// an action, answers the dialogs it brings up in the order of the given steps and returns what was
// shown, so an empty list means no dialog. FileChooser::set_function() puts a function in place of
// the file dialog, where an empty string stands for a cancelled one.
class TestTabs : public QObject {
    Q_OBJECT

    static QStringList history_lines()
    {
        // Empty parts are dropped, so a newline at the end of the log doesn't count as an entry
        // and an empty log gives an empty list.
        return QString::fromUtf8(read_file(tavri::config_item("history.txt"))).split('\n', Qt::SkipEmptyParts);
    }
    static QStringList history_menu_tips(IdeWindow& window)
    {
        QStringList tips;
        // Turns the menu into strings that can be compared in one go: "|" for a separator,
        // "delete" for the action that clears the history, and the tool tip, which is the full
        // path, for a file. An empty history reads as "|", "delete".
        for (QAction* item : window.controls().history_btn->actions())
            tips.append(item->isSeparator() ? QString("|") : item == window.controls().delete_history_btn ? QString("delete")
                                                                                                : item->toolTip());
        return tips;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The history and the language
    // list outlive a Fixture, so exact counts such as two history lines after two opened files
    // would fail if entries of an earlier test were still there.
    void init()
    {
        tavri::load_history(QString(), false, true);
        tavri::language_list().clear();
    }

    void opening_an_open_file_only_makes_it_current()
    {
        Fixture f;
        const QString a = f.file("a.py");
        const QString b = f.file("b.py");
        f.window->add_tab(a);
        f.window->add_tab(b);
        // One line for each file newly opened. Asking for the first file again moves the current
        // index back to 0 and leaves both the log and the "History" group at two entries.
        QCOMPARE(history_lines().size(), 2);
        f.window->add_tab(a);
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.window->tabs()->currentIndex(), 0);
        QCOMPARE(history_lines().size(), 2);
        QCOMPARE(tavri::open_group(QStringLiteral("History"))->childKeys().size(), 2);

        // The "\" form of the same path is the same file; another letter case is another file.
        f.window->add_tab(QString(b).replace('/', '\\'));
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.window->tabs()->currentIndex(), 1);
        const QString upper = f.file("A.py");
        f.window->add_tab(upper);
        QCOMPARE(f.count(), 3);
    }

    void a_new_tab_is_set_up()
    {
        Fixture f;
        // The font is stored before the tab is made, as the new editor is expected to have size 13
        // from the start.
        tavri::open_group(QStringLiteral("Settings"))->setValue("Font", QFont("Monospace", 13));
        const QString a = f.file("a.py", "one\ntwo\n");
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        QCOMPARE(f.window->tabs()->tabText(0), QString("a.py"));
        QCOMPARE(f.window->tabs()->tabToolTip(0), a);
        QCOMPARE(tab->windowTitle(), QString("a.py"));
        QCOMPARE(tab->font().pointSize(), 13);
        // The cursor of a new tab stands at the end of the text, here position 8. Other tests lean
        // on this when insertPlainText() is meant to append, as in "old" followed by " and new".
        QCOMPARE(tab->textCursor().position(), tab->toPlainText().size());
        QVERIFY(tab->testAttribute(Qt::WA_DeleteOnClose));
        // isVisibleTo() asks whether the widget would be seen if its parent were, so the answer
        // doesn't depend on the window being on screen.
        QVERIFY(!f.window->tabs()->empty_widget->isVisibleTo(f.window->tabs()));
        // init() emptied the language list, so no record matches ".py". The start command then
        // holds no value at all, which is not the same as an empty command.
        QCOMPARE(tab->language, QString());
        QVERIFY(!tab->start_command);
    }

    void paths_that_are_no_regular_file_open_nothing()
    {
        Fixture f;
        // A folder, a path that doesn't exist and an empty path. None of them may leave a history
        // line either, or the recent files menu would offer something that can't be opened.
        f.window->add_tab(f.dir.path());
        f.window->add_tab(f.dir.path() + "/missing.py");
        f.window->add_tab(QString());
        QCOMPARE(f.count(), 0);
        QVERIFY(history_lines().isEmpty());
    }

    void a_very_large_file_opens_only_when_agreed()
    {
        Fixture f;
        // Text at its start, so it is no binary file; the rest takes no room on disk.
        const QString large = f.file("large.txt", QByteArray(tavri::BINARY_PROBE_SIZE, 'x') + '\n');
        {
            QFile grow(large);
            // ReadWrite keeps what is already in the file. WriteOnly would cut it to nothing, and
            // the letters at its start that mark it as text would be lost.
            QVERIFY(grow.open(QIODevice::ReadWrite));
            // One byte over the bound is enough to bring up the question; the message still says
            // 128 MB.
            QVERIFY(grow.resize(tavri::LARGE_TEXT_FILE_SIZE + 1));
        }
        // A cancelled question leaves neither a tab nor a history line, so the same file can be
        // tried again below from a clean start.
        const QStringList seen = ModalScript::run([&] { f.window->add_tab(large); }, {click("Cancel")});
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QStringLiteral("128 MB large")), qPrintable(seen.first()));
        QCOMPARE(f.count(), 0);
        QVERIFY(history_lines().isEmpty());

        ModalScript::run([&] { f.window->add_tab(large); }, {click("Open")});
        QCOMPARE(f.count(), 1);
        f.window->tabs()->widget(0)->close();

        // Below the bound, and a binary file of any size, open without a question.
        f.window->add_tab(f.file("small.txt"));
        const QString zeros = f.file("zeros.bin", QByteArray());
        {
            QFile grow(zeros);
            QVERIFY(grow.open(QIODevice::ReadWrite));
            // Twice the bound, and zero bytes from the start, so size alone would call for a
            // question. The run below has no answers prepared, as no dialog is expected. The tab's
            // undecodable state is polled for, since it may be set after add_tab() has returned.
            QVERIFY(grow.resize(tavri::LARGE_TEXT_FILE_SIZE * 2));
        }
        ModalScript::run([&] { f.window->add_tab(zeros); });
        QTRY_VERIFY(f.tab(f.count() - 1)->is_undecodable());
    }

    // Hundreds of files handed over at once: a question first, then batches with the event loop
    // turning between them, in order, the count in the status line.
    void many_files_open_in_batches_after_a_question()
    {
        Fixture f;
        QList<QUrl> urls;
        // "<=" makes one file more than OPEN_MANY_LIMIT, so the count lies just above the limit
        // when the question is expected.
        for (int n = 0; n <= IdeWindow::OPEN_MANY_LIMIT; ++n)
            urls.append(QUrl::fromLocalFile(f.file(QStringLiteral("m%1.txt").arg(n, 3, 10, QLatin1Char('0')))));
        ModalScript::run([&] { f.window->open_urls(urls); }, {click("Cancel")});
        QCOMPARE(f.count(), 0);
        ModalScript::run([&] { f.window->open_urls(urls); }, {click("Open")});
        // open_urls() returns with every path still waiting; tabs appear only once the event loop
        // turns.
        QCOMPARE(f.window->paths_to_open(), urls.size());
        // Polling stops at the first tabs seen. The progress text checked next needs some files to
        // be still waiting at that moment, because the last batch replaces it with "Opened n
        // files".
        QTRY_VERIFY(f.count() > 0);
        QVERIFY(f.window->controls().exit_code->text().startsWith(QStringLiteral("Opening files: ")));
        QTRY_COMPARE_WITH_TIMEOUT(f.count(), int(urls.size()), 120000);
        QCOMPARE(f.window->paths_to_open(), 0);
        QCOMPARE(f.window->controls().exit_code->text(), QStringLiteral("Opened %1 files").arg(urls.size()));
        QCOMPARE(f.tab(0)->file, urls.first().toLocalFile());
        QCOMPARE(f.tab(f.count() - 1)->file, urls.last().toLocalFile());
    }

    void rule_files_go_to_the_highlight_maker()
    {
        Fixture f;
        // The ".hl" ending sends the file to a dialog in place of a tab. add_tab() is held up
        // while that dialog is open, so its type is looked at inside the script step, which then
        // dismisses it.
        const QString rules = f.file("python.hl", "");
        bool was_maker = false;
        const QStringList seen = ModalScript::run([&] { f.window->add_tab(rules); }, {[&was_maker](QWidget* modal) {
                                                      was_maker = qobject_cast<HighlightMaker*>(modal) != nullptr;
                                                      ModalScript::dismiss()(modal);
                                                  }});
        QVERIFY(was_maker);
        QCOMPARE(seen, QStringList{ModalScript::entry("HighlightMaker", "python.hl - Tavri highlight maker")});
        QCOMPARE(f.count(), 0);
        QVERIFY(history_lines().isEmpty());
    }

    void skipped_rule_entries_are_told_and_the_file_opens()
    {
        Fixture f;
        const QString rules = f.file("broken.hl");
        // One good rule and two bad entries: the second has no separator between expression and
        // format, the third an expression with an open bracket. The good one is enough for the tab
        // to get a highlighter.
        tavri::test::write_file(rules, "\\bok\\b = {\"bold\": 1};\nno separator here;\n(unclosed = {};");
        tavri::language_list().set("Broken", {rules, {"brk"}, "", ""});
        f.window->add_tab(f.file("x.brk"));
        QCOMPARE(f.count(), 1);
        QVERIFY(f.tab(0)->highlighter);
        QMessageBox* told = nullptr;
        // add_tab() has returned with the message still open, so ModalScript isn't used here and
        // the box is looked for among the top-level windows. Hidden boxes are passed over.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                told = box;
        QVERIFY(told);
        QVERIFY(told->text().contains(rules));
        QVERIFY(told->text().contains("no separator here"));
        // Closed by hand, so that the box doesn't stay on screen into later tests.
        told->close();
    }

    void language_matching_takes_the_last_record()
    {
        // The fields are the rule file, the extensions, the start command and the debug command.
        // Both records list "html", and the one set last decides.
        tavri::LanguageRecord first{"first.hl", {"html"}, "first run", "first debug"};
        tavri::LanguageRecord second{"/abs/second.hl", {"htm", "html"}, "second run", ""};
        tavri::language_list().set("First", first);
        tavri::language_list().set("Second", second);
        Fixture f;
        f.window->add_tab(f.file("page.html"));
        QCOMPARE(f.tab(0)->language, QString("Second"));
        QCOMPARE(f.tab(0)->start_command, std::optional<QString>("second run"));
        // The deciding record is taken whole. Its empty debug command arrives as a present but
        // empty value, and "first debug" from the earlier record doesn't fill the gap.
        QCOMPARE(f.tab(0)->debug_command, std::optional<QString>(""));
        QVERIFY(f.tab(0)->highlighter);

        // An open project's commands replace the record's; an unknown extension gets none.
        f.window->project().open(QString(), tavri::Json::object({{"name", "P"}, {"start_command", "proj run"}, {"debug_command", "proj dbg"}}), false);
        f.window->add_tab(f.file("other.html"));
        QCOMPARE(f.tab(1)->start_command, std::optional<QString>("proj run"));
        QCOMPARE(f.tab(1)->debug_command, std::optional<QString>("proj dbg"));
        f.window->add_tab(f.file("notes.txt"));
        // The project with "proj run" is still open here, yet the text file gets no command: a
        // project's commands go only to files whose extension matches a record.
        QVERIFY(!f.tab(2)->start_command);
        QVERIFY(!f.tab(2)->highlighter);
        // A template that is no text counts as missing, as it does for a run.
        f.window->project().open(QString(), tavri::Json::object({{"name", "P"}, {"start_command", 5}}), false);
        f.window->add_tab(f.file("third.html"));
        // The number 5 and the absent debug command both end as no value. The record's "second
        // run" doesn't come back while a project is open, even when the project has nothing usable
        // to put in its place.
        QVERIFY(!f.tab(3)->start_command);
        QVERIFY(!f.tab(3)->debug_command);
        f.window->project().close();
    }

    void an_overridden_record_leaves_nothing_behind()
    {
        Fixture f;
        // The earlier record's rule file offers completion words; the later record has no rule file.
        const QString words = f.file("words.hl", "print|pass = {\"complete\": 1};\n");
        tavri::language_list().set("Words", {words, {"xyz"}, "words run", ""});
        tavri::language_list().set("Plain", {"", {"xyz"}, "plain run", ""});
        f.window->add_tab(f.file("a.xyz"));
        QCOMPARE(f.tab(0)->language, QString("Plain"));
        QCOMPARE(f.tab(0)->start_command, std::optional<QString>("plain run"));
        // If the two records were merged, a highlighter or completer built from words.hl would
        // show up here next to the command "plain run".
        QVERIFY(!f.tab(0)->highlighter);
        QVERIFY(!f.tab(0)->completer);
    }

    void window_title_follows_tab_and_project()
    {
        Fixture f;
        QCOMPARE(f.window->windowTitle(), QString("Tavri"));
        f.window->add_tab(f.file("a.py"));
        QCOMPARE(f.window->windowTitle(), QString("a.py - Tavri"));
        QVERIFY(f.window->controls().edit_menu->isEnabled());
        f.window->project().open(QString(), tavri::Json::object({{"name", "Proj"}}), false);
        // The project was opened directly through project(), so the test calls sel_tab() itself to
        // have the title worked out again. After add_tab() and close_tab() the title is right
        // without that call.
        f.window->sel_tab();
        QCOMPARE(f.window->windowTitle(), QString("a.py - Proj - Tavri"));
        f.window->close_tab(0);
        // With the last tab gone the file part of the title goes and the project's name stays. The
        // edit menu is disabled and the placeholder widget comes back at the same time.
        QCOMPARE(f.window->windowTitle(), QString("Proj - Tavri"));
        QVERIFY(!f.window->controls().edit_menu->isEnabled());
        QVERIFY(f.window->tabs()->empty_widget->isVisibleTo(f.window->tabs()));
        f.window->project().close();
        f.window->sel_tab();
        QCOMPARE(f.window->windowTitle(), QString("Tavri"));
    }

    void the_tree_selects_the_files_of_current_tabs()
    {
        Fixture f;
        const QString a = f.file("sub/a.py");
        const QString b = f.file("b.py");
        f.window->add_tab(a);
        f.window->add_tab(b);
        // Only b.py is current by now, but both files must be selected: opening a tab adds to the
        // tree's selection and doesn't replace it. The folder "sub" has to be expanded as well, or
        // the selected a.py would be out of sight.
        const QModelIndexList selected = f.window->file_tree()->selectionModel()->selectedIndexes();
        QStringList paths;
        for (const QModelIndex& index : selected)
            paths.append(f.window->file_tree()->files->filePath(index));
        QVERIFY(paths.contains(a));
        QVERIFY(paths.contains(b));
        QVERIFY(f.window->file_tree()->isExpanded(f.window->file_tree()->files->index(f.dir.path() + "/sub")));
    }

    // Past a few tabs in one turn of the event loop the tree's selection waits for the container's
    // layout; every opened file is selected once it comes.
    void the_tree_selects_every_file_of_many_tabs_opened_at_once()
    {
        Fixture f;
        QStringList files;
        for (int i = 0; i < 30; ++i)
            files << f.file(QStringLiteral("many/f%1.py").arg(i));
        for (const QString& file : files)
            f.window->add_tab(file);
        QTRY_VERIFY(!f.window->tabs()->layout_deferred());
        // A set, because a tree can report several indexes for one row and the order doesn't
        // matter.
        QSet<QString> selected;
        for (const QModelIndex& index : f.window->file_tree()->selectionModel()->selectedIndexes())
            selected.insert(f.window->file_tree()->files->filePath(index));
        for (const QString& file : files)
            QVERIFY2(selected.contains(file), qPrintable(file));
        QVERIFY(f.window->file_tree()->isExpanded(f.window->file_tree()->files->index(f.dir.path() + "/many")));
        // Files are numbered from 0 in the order they are opened, so tab 29 is the last of the
        // thirty and a tab's index equals its file's number.
        QCOMPARE(f.window->tabs()->tabText(29), QString("f29.py"));
        // Recorded together too: every file in the group, the newest first in the submenu.
        QSet<QString> recorded;
        const auto group = tavri::open_group(QStringLiteral("History"));
        for (const QString& key : group->childKeys())
            recorded.insert(group->value(key).toString());
        for (const QString& file : files)
            QVERIFY2(recorded.contains(file), qPrintable(file));
        QCOMPARE(f.window->controls().history_btn->actions().first()->toolTip(), files.last());
        // The close buttons set aside meanwhile are back, one per tab, and close their own tab.
        QTabBar* bar = f.window->tabs()->tabBar();
        QSet<QWidget*> buttons;
        for (int i = 0; i < bar->count(); ++i)
            buttons.insert(bar->tabButton(i, QTabBar::RightSide));
        // The set drops duplicates, so 30 entries mean that no button serves two tabs. A missing
        // button would count as one null entry, which the next check rules out.
        QCOMPARE(buttons.size(), 30);
        QVERIFY(!buttons.contains(nullptr));
        // Closing tab 5 removes f5.py and every later tab moves down by one, so f6.py must now
        // stand at index 5. A button tied to the wrong tab would leave another name there.
        qobject_cast<QAbstractButton*>(bar->tabButton(5, QTabBar::RightSide))->click();
        QCOMPARE(f.window->tabs()->count(), 29);
        QCOMPARE(f.window->tabs()->tabText(5), QString("f6.py"));
    }

    void status_labels()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py", "abc\ndef\n"));
        f.window->add_tab(f.file("b.py", "xyz"));
        EditorTab* tab = f.tab(1);
        // The cursor already stands at the end of "xyz", but the label reads 0:0 until the cursor
        // is moved. From then on line and column count from one, so position 0 gives 1:1.
        QCOMPARE(f.window->controls().position_code->text(), QString("0:0"));
        QTextCursor cursor = tab->textCursor();
        cursor.setPosition(0);
        tab->setTextCursor(cursor);
        QCOMPARE(f.window->controls().position_code->text(), QString("1:1"));
        // A single selected character leaves the selection label empty; two give " (2 chars)". The
        // position label follows the moving end of the selection, so position 2 reads as column 3.
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        QCOMPARE(f.window->controls().selection_code->text(), QString());
        cursor.setPosition(0);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        QCOMPARE(f.window->controls().selection_code->text(), QString(" (2 chars)"));
        QCOMPARE(f.window->controls().position_code->text(), QString("1:3"));

        // Changing tabs resets both labels; they don't show where the cursor of the other tab
        // stands until it moves.
        f.window->tabs()->setCurrentIndex(0);
        QCOMPARE(f.window->controls().position_code->text(), QString("0:0"));
        QCOMPARE(f.window->controls().selection_code->text(), QString());
        cursor = f.tab(0)->textCursor();
        // "abc" and its line break take positions 0 to 3, so position 6 is two characters into the
        // second line: 2:3.
        cursor.setPosition(6);
        f.tab(0)->setTextCursor(cursor);
        QCOMPARE(f.window->controls().position_code->text(), QString("2:3"));
    }

    // A tab that reloads while text is selected: Qt clears the editor's cursor while it puts the
    // new text in and reports the lost selection from there, so the selection label is computed
    // from an empty cursor. The reload here comes from another program writing the file, the way
    // a merge rewrites a file whose conflict block was selected.
    void selection_label_through_a_reload()
    {
        Fixture f;
        const QString path = f.file("a.py", "abc\ndef\n");
        f.window->add_tab(path);
        EditorTab* tab = f.tab(0);
        QTextCursor cursor = tab->textCursor();
        cursor.setPosition(0);
        // Five characters: "abc", the line break, which counts as one, and "d".
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        QCOMPARE(f.window->controls().selection_code->text(), QString(" (5 chars)"));
        tavri::test::write_file(path, "written elsewhere\n");
        // The new text comes in through the event loop some time after the write, so it is polled
        // for. The label is read only once the text is there, as it still says " (5 chars)"
        // before.
        QTRY_COMPARE(tab->toPlainText(), QString("written elsewhere\n"));
        QCOMPARE(f.window->controls().selection_code->text(), QString());
    }

    // A row holds the button to press, whether the tab is still there afterwards and the bytes
    // then expected in the file. Only "save" may change the file; "cancel" and "not save" both
    // leave "old" and differ in whether the tab stays.
    void unsaved_prompt_from_the_close_button_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QByteArray>("on_disk");
        QTest::newRow("cancel") << en("cancel_btn") << true << QByteArray("old");
        QTest::newRow("save") << en("save_btn") << false << QByteArray("old and new");
        QTest::newRow("not save") << en("discard_btn") << false << QByteArray("old");
    }
    void unsaved_prompt_from_the_close_button()
    {
        QFETCH(QString, answer);
        QFETCH(bool, stays);
        QFETCH(QByteArray, on_disk);
        Fixture f;
        const QString a = f.file("a.py", "old");
        f.window->add_tab(a);
        f.tab(0)->insertPlainText(" and new");
        // The signal is emitted directly in place of a mouse click on the button. The prompt has
        // to come up while run() is at work, or the prepared answer would find nothing to press.
        const QStringList seen =
            ModalScript::run([&] { Q_EMIT f.window->tabs()->tabCloseRequested(0); }, {click(answer)});
        QCOMPARE(seen, QStringList{ModalScript::entry("WarningMessageBox", en("warning_text"), en("save_warning"))});
        QCOMPARE(f.count(), stays ? 1 : 0);
        // Cancel must not cost the user the edit: the editor still holds it although the file
        // doesn't.
        if (stays)
            QCOMPARE(f.tab(0)->toPlainText(), QString("old and new"));
        QCOMPARE(read_file(a), on_disk);
    }

    void unsaved_prompt_from_the_tab_bar_menu()
    {
        Fixture f;
        // The buttons now carry captions in this language, so the answers below are looked up with
        // "ru" and not with en().
        tavri::open_group(QStringLiteral("Settings"))->setValue("Language", "ru");
        f.window->add_tab(f.file("a.py", "old"));
        f.window->add_tab(f.file("b.py", "other"));
        f.tab(1)->insertPlainText("!");
        TabBarMenu* menu = f.window->tabs()->tab_bar_menu;

        // Cancel keeps the tab; the title is the fixed English word in every language.
        {
            // The menu was never opened by a click here, so close_current works on the current
            // tab. That is b.py, opened last and the only one changed.
            const QStringList seen =
                ModalScript::run([&] { menu->close_current->trigger(); }, {click(tavri::text("cancel_btn", "ru"))});
            QCOMPARE(seen, QStringList{ModalScript::entry("WarningMessageBox", "Warning", tavri::text("save_warning", "ru"))});
            QCOMPARE(f.count(), 2);
        }
        // Close all: the unchanged tab goes without a prompt, the changed one is saved.
        {
            ModalScript::run([&] { menu->close_all->trigger(); }, {click(tavri::text("save_btn", "ru"))});
            QCOMPARE(f.count(), 0);
            QCOMPARE(read_file(f.dir.path() + "/b.py"), QByteArray("other!"));
        }
    }

    void close_all_asks_about_each_changed_tab_once()
    {
        Fixture f;
        for (const char* name : {"a.py", "b.py", "c.py", "d.py"})
            f.window->add_tab(f.file(name, "x"));
        f.tab(0)->insertPlainText("1");
        f.tab(2)->insertPlainText("3");
        // The changed tabs are a.py and c.py, and the answers reach them in tab order: Cancel for
        // the first, discard for the second. Cancel keeps only its own tab and doesn't end the
        // round, so b.py and d.py still close without a question.
        ModalScript::run([&] { f.window->close_all_tabs(); }, {click(en("cancel_btn")), click(en("discard_btn"))});
        QCOMPARE(f.count(), 1);
        QCOMPARE(f.tab(0)->filename, QString("a.py"));
        QCOMPARE(f.tab(0)->toPlainText(), QString("x1"));
        // The "3" typed into c.py was discarded and must not have reached the disk.
        QCOMPARE(read_file(f.dir.path() + "/c.py"), QByteArray("x"));
    }

    void tab_bar_menu_target_and_opening()
    {
        Fixture f;
        TabBarMenu* menu = f.window->tabs()->tab_bar_menu;
        QTabBar* bar = f.window->tabs()->tabBar();
        // The clicks below and isVisible() on the menu need a window that is really shown.
        f.window->show();

        // No tab: the menu stays closed.
        QTest::mouseClick(f.window->tabs(), Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!menu->isVisible());

        f.window->add_tab(f.file("a.py"));
        f.window->add_tab(f.file("b.py"));
        f.window->add_tab(f.file("c.py"));
        // The last tab is made current, so that a click on the first one tells the clicked tab
        // from the current one.
        f.window->tabs()->setCurrentIndex(2);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        // On the first tab: it is the target.
        QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(tavri::plain_label(menu->close_current->text()), en("close_btn"));
        QCOMPARE(menu->clicked_index(), 0);
        QCOMPARE(menu->target_index(), 0);
        // Hidden before the next click. If it stayed open, the wait for a visible menu further
        // down would pass without a second opening.
        menu->hide();

        // On the free part of the bar: the current tab, and "Open in new window" does nothing.
        const QPoint free_space(bar->tabRect(2).right() + 40, bar->tabRect(2).center().y());
        // The click goes to the tab widget and not to the bar, as the bar need not reach that far;
        // the point 40 pixels past the last tab is therefore mapped from one to the other.
        QTest::mouseClick(f.window->tabs(), Qt::RightButton, {}, bar->mapTo(f.window->tabs(), free_space));
        QTRY_VERIFY(menu->isVisible());
        // -1 means that no tab was under the mouse. target_index() then falls back to the current
        // tab, here 2.
        QCOMPARE(menu->clicked_index(), -1);
        QCOMPARE(menu->target_index(), 2);
        menu->hide();
        // This action needs a clicked tab and doesn't take the fallback, so no tab leaves the
        // window and no detached editor appears.
        menu->new_window->trigger();
        QCOMPARE(f.count(), 3);
        QVERIFY(f.window->detached_editors().isEmpty());

        // A left click opens nothing.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QVERIFY(!menu->isVisible());
    }

    void save_and_save_as_without_a_tab_do_nothing()
    {
        Fixture f;
        int dialogs = 0;
        // Counts the calls. A zero at the end shows that save_as() gave up before asking for a
        // path, not that it asked and got an empty answer.
        FileChooser::set_function([&dialogs](QWidget*, FileChooser::Mode, const QString&, const QString&) {
            ++dialogs;
            return QString();
        });
        QVERIFY(!f.window->save_file());
        f.window->save_as();
        QCOMPARE(dialogs, 0);
    }

    void a_fifo_opens_no_tab_and_never_blocks()
    {
        Fixture f;
        const QString fifo = f.dir.path() + "/pipe.py";
        // Opening a pipe for reading normally waits until some process opens the other end for
        // writing. Nobody does here, so code that opened it that way would hang the test. The
        // ".py" name makes sure that the kind of file, not its ending, is what gets it refused.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        f.window->add_tab(fifo);
        QCOMPARE(f.count(), 0);
        // An editor made without the window, to read the reason it gives for the refusal.
        EditorTab tab(fifo);
        QVERIFY(tab.load_error.contains("not a regular file"));
    }

    void save_as_onto_an_open_path()
    {
        Fixture f;
        const QString a = f.file("a.py", "alpha");
        const QString b = f.file("b.py", "beta");
        // b.py is opened first, so it has tab 0, while a.py has tab 1 and is current with an
        // unsaved change.
        f.window->add_tab(b);
        f.window->add_tab(a);
        f.tab(1)->insertPlainText(" changed");
        QString start;
        FileChooser::set_function([&](QWidget*, FileChooser::Mode mode, const QString& from, const QString& filters) {
            start = from;
            // The target is given only to a save dialog whose first filter is "All Files (*.*)".
            // Any other call gets an empty path and the checks below fail.
            return mode == FileChooser::Mode::Save && filters.startsWith("All Files (*.*)") ? b : QString();
        });
        tavri::open_group(QStringLiteral("Options"))->setValue("Folder", "/start/here");
        f.window->save_as();
        // The dialog starts from the stored folder with the tab's own file name added.
        QCOMPARE(start, QString("/start/here/a.py"));
        QCOMPARE(read_file(b), QByteArray("alpha changed"));
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.window->tabs()->currentIndex(), 0);
        // The tab that held the file shows what is in it now, and counts as saved.
        QCOMPARE(f.tab(0)->toPlainText(), QString("alpha changed"));
        QVERIFY(!f.tab(0)->is_unsaved());
        QCOMPARE(f.tab(1)->file, a);
        // The text went to b.py, so a.py on disk still lacks the change. The tab keeps its path
        // and stays unsaved; save_as() doesn't move a tab to the new file.
        QVERIFY(f.tab(1)->is_unsaved());
        // The stored folder moves from "/start/here" to the folder of the chosen path, where the
        // next dialog will start.
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->value("Folder").toString(), f.dir.path());

        // Onto a new path: the copy opens in its own tab.
        const QString copy = f.dir.path() + "/copy.py";
        FileChooser::set_function([&](QWidget*, FileChooser::Mode, const QString&, const QString&) { return copy; });
        // The previous save made b.py's tab current, so the source tab is picked again before the
        // second save.
        f.window->tabs()->setCurrentIndex(1);
        f.window->save_as();
        QCOMPARE(f.count(), 3);
        QCOMPARE(f.tab(2)->toPlainText(), QString("alpha changed"));
    }

    void new_and_save_as_report_a_failed_write()
    {
        Fixture f;
        // The parent folders don't exist, so the write must fail. The last check confirms that the
        // path wasn't created on the way.
        const QString nowhere = f.dir.path() + "/no/such/folder/x.py";
        FileChooser::set_function([&](QWidget*, FileChooser::Mode, const QString&, const QString&) { return nowhere; });
        {
            // One message that names the path, and no tab for a file that was never made. Saving
            // under a new name below follows the same rule and leaves its source tab alone.
            const QStringList seen = ModalScript::run([&] { f.window->new_file(); }, {ModalScript::dismiss()});
            QCOMPARE(seen.size(), 1);
            QVERIFY(seen[0].contains(nowhere));
            QCOMPARE(f.count(), 0);
        }
        f.window->add_tab(f.file("a.py"));
        {
            const QStringList seen = ModalScript::run([&] { f.window->save_as(); }, {ModalScript::dismiss()});
            QCOMPARE(seen.size(), 1);
            QVERIFY(seen[0].contains(nowhere));
            QCOMPARE(f.count(), 1);
        }
        QVERIFY(!QFile::exists(nowhere));
    }

    void new_creates_an_empty_file_and_open_follows_the_folder()
    {
        Fixture f;
        const QString existing = f.file("sub/full.py", "content");
        QString start;
        QString answer = existing;
        // Both variables are captured by reference: changing "answer" between calls steers the
        // next dialog, and "start" keeps the path it was opened with.
        FileChooser::set_function([&](QWidget*, FileChooser::Mode, const QString& from, const QString&) {
            start = from;
            return answer;
        });
        tavri::open_group(QStringLiteral("Options"))->setValue("Folder", f.dir.path());
        f.window->new_file();
        QCOMPARE(start, f.dir.path() + "/untitled");
        // Choosing an existing file for a new one empties it: "content" is gone.
        QCOMPARE(read_file(existing), QByteArray());
        QCOMPARE(f.count(), 1);
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->value("Folder").toString(), f.dir.path() + "/sub");

        // A cancelled dialog changes nothing.
        answer.clear();
        f.window->open_file();
        // Opening starts at the bare folder, here the one new_file() just stored, while new_file()
        // added "untitled" to it.
        QCOMPARE(start, f.dir.path() + "/sub");
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->value("Folder").toString(), f.dir.path() + "/sub");
        QCOMPARE(f.count(), 1);

        answer = f.file("b.py");
        f.window->open_file();
        QCOMPARE(f.count(), 2);
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->value("Folder").toString(), f.dir.path());
    }

    void autosave_closes_without_a_prompt_and_writes_first()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Autosave", 1);
        const QString a = f.file("a.py", "old");
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        tab->insertPlainText(" new");
        // With autosave on, a change that waits for its timer doesn't count as unsaved, though the
        // file still holds "old". That is why closing asks nothing, and why it has to write the
        // text itself.
        QVERIFY(!tab->is_unsaved());
        QVERIFY(tab->autosave_timer->isActive());
        QCOMPARE(tab->autosave_timer->interval(), 1000);
        QCOMPARE(read_file(a), QByteArray("old"));
        bool closed = false;
        QCOMPARE(ModalScript::run([&] { closed = f.window->close_tab(0); }), QStringList());
        QVERIFY(closed);
        // Read right after closing, with no wait for the one-second timer, whose write would come
        // too late.
        QCOMPARE(read_file(a), QByteArray("old new"));
    }

    void failed_autosave_leaves_the_tab_changed()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Autosave", 1);
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "ascii");
        const QString a = f.file("a.py", "old");
        f.window->add_tab(a);
        // This letter has no form in ASCII, so the automatic save can't encode the text.
        f.tab(0)->insertPlainText("\u00e9");
        // The error appears once the delayed save has run and failed. Only then does the tab count
        // as changed again, so that closing it would ask. The old bytes must survive the failed
        // attempt.
        QTRY_VERIFY_WITH_TIMEOUT(!f.tab(0)->save_error.isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f.tab(0)->is_unsaved(), 5000);
        QCOMPARE(read_file(a), QByteArray("old"));
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "utf-8");
    }

    void save_as_never_writes_an_undecodable_notice()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "ascii");
        const QString a = f.file("a.py", "caf\xc3\xa9");
        f.window->add_tab(a);
        // The two bytes after "caf" aren't ASCII, so the tab shows a notice in place of the text.
        QVERIFY(f.tab(0)->is_undecodable());
        bool asked = false;
        FileChooser::set_function([&](QWidget*, FileChooser::Mode, const QString&, const QString&) {
            asked = true;
            // The answer is the tab's own file: had save_as() gone on, the notice would have
            // replaced the real content.
            return a;
        });
        f.window->save_as();
        QVERIFY(!asked);
        QCOMPARE(read_file(a), QByteArray("caf\xc3\xa9"));
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "utf-8");
    }

    void deciding_record_without_rule_file_gives_no_highlighter()
    {
        // Both records claim "py" and the later one has an empty rule file. The highlighter must
        // not be taken from the earlier record, even though that one names a rule file.
        tavri::language_list().set("Styled", {tavri::config_item("highlights/python.hl"), {"py"}, "a", ""});
        tavri::language_list().set("Plain", {"", {"py"}, "b", ""});
        Fixture f;
        f.window->add_tab(f.file("x.py"));
        QCOMPARE(f.tab(0)->language, QString("Plain"));
        QVERIFY(!f.tab(0)->highlighter);
    }

    void autosave_writes_a_second_after_the_last_change()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Autosave", 1);
        const QString a = f.file("a.py", "");
        f.window->add_tab(a);
        f.tab(0)->insertPlainText("typed");
        // Not at once: a key starts (or restarts) a one-second wait.
        QCoreApplication::processEvents();
        QCOMPARE(read_file(a), QByteArray());
        // processEvents() handles what is due and doesn't wait, so the file is still empty and the
        // timer is running.
        QVERIFY(f.tab(0)->autosave_timer->isActive());
        QCOMPARE(f.tab(0)->autosave_timer->interval(), 1000);
        // The limit is far above the one second needed, to leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(read_file(a), QByteArray("typed"), 20000);
    }

    void drops_open_every_local_file()
    {
        Fixture f;
        const QString a = f.file("a.py");
        const QString b = f.file("b.py");
        QMimeData data;
        // Two real files with a web address and a missing path between and before them. The
        // unusable entries are passed over and don't stop the rest, so b.py, last in the list,
        // becomes tab 1.
        data.setUrls({QUrl::fromLocalFile(a), QUrl("https://example.org/x.py"), QUrl::fromLocalFile(f.dir.path() + "/gone"),
                      QUrl::fromLocalFile(b)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.window.get(), &enter);
        // In a real drag a drop is delivered only if the enter event was accepted. Here both are
        // sent by hand, so acceptance is checked by itself.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.window.get(), &drop);
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.tab(1)->file, b);

        QMimeData text;
        text.setText("plain");
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(f.window.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void unreadable_file_opens_no_tab()
    {
        Fixture f;
        const QString a = f.file("a.py", "text");
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "no-such-encoding");
        // An editor of its own finds out whether the unknown encoding makes loading fail at all.
        // If the text loads anyway, there is no error for the window to report.
        if (EditorTab probe(a); probe.load_error.isEmpty())
            QSKIP("the editor reads this file; nothing to report");
        const QStringList seen = ModalScript::run([&] { f.window->add_tab(a); }, {ModalScript::dismiss()});
        // Put back before the checks, because a failed check leaves the function at once.
        tavri::open_group(QStringLiteral("Settings"))->setValue("Encoding", "utf-8");
        QCOMPARE(f.count(), 0);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].contains(a));
    }

    void recent_files_menu()
    {
        Fixture f;
        QCOMPARE(history_menu_tips(*f.window), QStringList({"|", "delete"}));
        QStringList paths;
        // Eleven files for a menu that shows ten: f10.py comes first, f1.py last, and f0.py has
        // dropped out. The log has no such limit and keeps all eleven lines.
        for (int i = 0; i < 11; ++i)
            paths.append(f.file(QString("f%1.py").arg(i)));
        for (const QString& path : paths)
            f.window->add_tab(path);
        QStringList expected;
        for (int i = 10; i >= 1; --i)
            expected.append(paths[i]);
        QCOMPARE(history_menu_tips(*f.window), expected + QStringList({"|", "delete"}));
        QCOMPARE(f.window->controls().history_btn->actions().first()->text(), QString("f10.py"));
        QCOMPARE(history_lines().size(), 11);

        // Same name in two folders: same text, different tool tips, newest first.
        const QString one = f.file("one/main.py");
        const QString two = f.file("two/main.py");
        f.window->add_tab(one);
        f.window->add_tab(two);
        QList<QAction*> items = f.window->controls().history_btn->actions();
        QCOMPARE(items[0]->text(), QString("main.py"));
        QCOMPARE(items[1]->text(), QString("main.py"));
        QCOMPARE(items[0]->toolTip(), two);
        QCOMPARE(items[1]->toolTip(), one);

        // Reopening a closed file adds a line and moves it to the top; choosing an entry whose
        // file is open only makes it current.
        f.window->close_tab(f.window->tabs()->indexOf(f.tab(f.count() - 2)));
        // The tab closed above was the last but one, which is one/main.py. Its reopening brings
        // the log to 11 + 2 + 1 = 14 lines.
        f.window->add_tab(one);
        QCOMPARE(f.window->controls().history_btn->actions()[0]->toolTip(), one);
        QCOMPARE(history_lines().size(), 14);
        // Entry 1 is now two/main.py, whose tab is still open, so the log stays at 14 lines.
        f.window->controls().history_btn->actions()[1]->trigger();
        QCOMPARE(history_lines().size(), 14);
        QCOMPARE(f.window->current_editor()->file, two);

        // The "History" group keeps one key per path.
        QStringList stored;
        for (const QString& key : tavri::open_group(QStringLiteral("History"))->childKeys())
            stored.append(tavri::open_group(QStringLiteral("History"))->value(key).toString());
        // This path was opened twice and has two lines in the log, but the group holds it once.
        QCOMPARE(stored.count(one), 1);

        // Delete history empties the log and the menu, not the group.
        const int keys = tavri::open_group(QStringLiteral("History"))->childKeys().size();
        f.window->controls().delete_history_btn->trigger();
        QCOMPARE(history_menu_tips(*f.window), QStringList({"|", "delete"}));
        QCOMPARE(read_file(tavri::config_item("history.txt")), QByteArray());
        QCOMPARE(tavri::open_group(QStringLiteral("History"))->childKeys().size(), keys);

        // An entry whose file is gone opens nothing.
        f.window->add_tab(f.file("short.py"));
        QFile::remove(f.dir.path() + "/short.py");
        // The history was just emptied, so short.py is the only file in the menu and entry 0 is
        // sure to be the removed one. Closing all tabs first makes the final count show whether
        // the entry opened anything.
        f.window->close_all_tabs();
        f.window->controls().history_btn->actions()[0]->trigger();
        QCOMPARE(f.count(), 0);
    }
};

TAVRI_TEST_MAIN(TestTabs)
#include "test_tabs.moc"
