// Detached and presentation windows, the editor context menus and the find window.
#include "filetree.h"
#include "findwindow.h"
#include "textedit.h"
#include "texteditfullscreen.h"
#include "texteditwindow.h"
#include "workspace_support.h"

#include <QContextMenuEvent>

using namespace workspace_test;

// Drives a real main window through its public calls and menu actions, then checks that the same
// EditorTab object survives each move between the tab bar, a window of its own and full screen.
// The class of the one menu attached to an editor shows which of the three states it is in, so
// many checks go through menu_class(). Tests build a fresh Fixture, but the settings groups
// outlive it, which is why Fixture writes the language and autosave values before creating the
// window. Code that opens a modal dialog runs inside ModalScript, which answers the dialog and
// returns a record of what appeared.
class TestWindows : public QObject {
    Q_OBJECT

    // The editor menus installed on `editor` that are not being deleted.
    static QList<TextEditMenu*> menus(EditorTab* editor)
    {
        // A menu released with deleteLater() stays a child of the editor until its DeferredDelete
        // event is delivered. Delivering those events here keeps a replaced menu out of the
        // result, and it also means menu pointers fetched before a state change may be dangling
        // after this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor->findChildren<TextEditMenu*>(Qt::FindDirectChildrenOnly);
    }
    // Gives the runtime class name when exactly one menu is installed. Any other number comes back
    // as text such as "0 menus" or "2 menus", so a failed comparison prints the count.
    static QString menu_class(EditorTab* editor)
    {
        const auto installed = menus(editor);
        return installed.size() == 1 ? QString(installed[0]->metaObject()->className()) : QString("%1 menus").arg(installed.size());
    }

private Q_SLOTS:
    // Uses the middle tab so that its old position (1) differs from the position it gets on return
    // (2).
    void detaching_the_second_of_three_and_closing_its_window()
    {
        Fixture f;
        f.window->show();
        const QString b = f.file("dir/b.py", "one");
        f.window->add_tab(f.file("a.py"));
        f.window->add_tab(b);
        f.window->add_tab(f.file("c.py"));
        EditorTab* editor = f.tab(1);
        // The unsaved edit serves three later checks: the text and the undo history must survive
        // the round trip, and the final tab close must ask about the changes.
        editor->insertPlainText(" two");
        QCOMPARE(menu_class(editor), QString("TextEditMenu"));

        f.window->new_window(1);
        QCOMPARE(f.count(), 2);
        QVERIFY(editor->isWindow());
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QString("b.py"));
        QCOMPARE(menu_class(editor), QString("TextEditWindowMenu"));

        // The connections made when it opened still work outside the container.
        QTextCursor cursor = editor->textCursor();
        // Position 2 lies in the first line after two characters. The indicator counts lines and
        // columns from one, hence "1:3".
        cursor.setPosition(2);
        editor->setTextCursor(cursor);
        QCOMPARE(f.window->controls().position_code->text(), QString("1:3"));

        editor->close();  // the window's own close brings it back instead
        QCOMPARE(f.count(), 3);
        // The editor is appended behind the two remaining tabs instead of going back to index 1,
        // and it becomes the current tab.
        QCOMPARE(f.tab(2), editor);
        QCOMPARE(f.window->tabs()->currentIndex(), 2);
        QCOMPARE(f.window->tabs()->tabText(2), QString("b.py"));
        QCOMPARE(f.window->tabs()->tabToolTip(2), f.dir.path() + "/dir");
        QVERIFY(!editor->isWindow());
        QVERIFY(f.window->detached_editors().isEmpty());
        QCOMPARE(menu_class(editor), QString("TextEditMenu"));
        QCOMPARE(editor->toPlainText(), QString("one two"));
        // An available undo step shows that the document itself was kept; reading the file again
        // would have lost it along with " two".
        QVERIFY(editor->document()->isUndoAvailable());
        QCOMPARE(editor->file, b);
        QCOMPARE(f.window->windowTitle(), QString("b.py - Tavri"));

        // Closing again is an ordinary tab close now.
        bool closed = false;
        // The edit is still unsaved, so exactly one dialog is expected, and the script answers it
        // with the discard button.
        QCOMPARE(ModalScript::run([&] { closed = f.window->close_tab(2); }, {click(en("discard_btn"))}).size(), 1);
        QVERIFY(closed);
    }

    void a_rename_reaches_a_detached_editor()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py", "one\n"));
        const QString old_path = f.file("b.py", "two\n");
        f.window->add_tab(old_path);
        EditorTab* editor = f.tab(1);
        f.window->new_window(1);
        QVERIFY(editor->isWindow());

        const QString new_path = f.dir.path() + "/sub/c.py";
        // QFile::rename() does not create missing folders, so the target folder has to exist
        // first.
        QVERIFY(QDir().mkpath(f.dir.path() + "/sub"));
        QVERIFY(QFile::rename(old_path, new_path));
        // The signal is emitted by hand to stand for a rename made in the file tree. The file has
        // already been moved on disk at this point, so the editor only has to adopt the new path.
        Q_EMIT f.window->file_tree()->file_renamed(old_path, new_path);
        QCOMPARE(editor->file, new_path);
        QCOMPARE(editor->filename, QString("c.py"));
        QCOMPARE(editor->path, f.dir.path() + "/sub");
        QCOMPARE(editor->windowTitle(), QString("c.py"));
        QCOMPARE(f.window->tabs()->tabText(0), QString("a.py"));

        // Saving writes the renamed file and never brings the old one back.
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText("three");
        QVERIFY(editor->save());
        QCOMPARE(tavri::test::read_file(new_path), QByteArray("two\nthree"));
        QVERIFY(!QFile::exists(old_path));

        editor->close();
        QCOMPARE(f.window->tabs()->tabText(1), QString("c.py"));
        QCOMPARE(f.window->tabs()->tabToolTip(1), f.dir.path() + "/sub");
    }

    void detaching_a_page_that_is_no_editor_does_nothing()
    {
        Fixture f;
        // With no tabs open, index 0 does not exist and there is no current page; both calls must
        // leave everything as it is.
        f.window->new_window(0);
        f.window->presentation_mode();
        QVERIFY(f.window->detached_editors().isEmpty());
        // A plain QWidget makes the cast to EditorTab fail, which covers a page that exists but
        // cannot be detached.
        auto page = new QWidget;
        page->setProperty("path", f.dir.path());
        page->setWindowTitle("Page");
        f.window->tabs()->addTab(page, "Page");
        f.window->new_window(0);
        f.window->presentation_mode();
        QCOMPARE(f.count(), 1);
        QCOMPARE(f.window->windowTitle(), QString("Page - Tavri"));
        QVERIFY(!f.window->controls().edit_menu->isEnabled());
    }

    void presentation_font_sizes_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("scaled");  // 100% … 300%
        QTest::newRow("12 points") << 12 << QList<int>{12, 15, 18, 21, 24, 30, 36};
        // 11 points shows that fractions are cut off, not rounded: 125% is 13.75 and gives 13,
        // 150% is 16.5 and gives 16, 250% is 27.5 and gives 27. With 12 points all the steps are
        // whole numbers.
        QTest::newRow("11 points") << 11 << QList<int>{11, 13, 16, 19, 22, 27, 33};
    }
    void presentation_font_sizes()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, scaled);
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Font", QFont("Monospace", stored));
        f.window->add_tab(f.file("a.py"));
        EditorTab* editor = f.tab(0);
        f.window->presentation_mode();
        QCOMPARE(f.count(), 0);
        QVERIFY(editor->isFullScreen());
        // A presentation starts at 200%, which is the entry at index 4 of the seven.
        QCOMPARE(editor->font().pointSize(), stored * 2);
        QCOMPARE(menu_class(editor), QString("TextEditFullscreenMenu"));
        auto menu = qobject_cast<TextEditFullscreenMenu*>(menus(editor).value(0));
        QVERIFY(menu);
        const QList<QAction*> items = menu->coef_group->actions();
        QCOMPARE(items.size(), 7);
        QVERIFY(items[4]->isChecked());
        // Stepping through the entries in turn proves that sizes are computed from the stored size
        // and not from the current one. With 12 points, 150% applied to the preceding 15 would
        // give 22 instead of 18.
        for (int i = 0; i < items.size(); ++i) {
            items[i]->trigger();
            QCOMPARE(editor->font().pointSize(), scaled[i]);
            QVERIFY(items[i]->isChecked());
        }
        // Scaling changes the editor alone; the saved font keeps its size, so leaving the
        // presentation can return to it.
        QCOMPARE(tavri::read_font(*tavri::open_group(QStringLiteral("Settings")), "Font")->pointSize(), stored);

        // Leaving replaces the full-screen menu with the ordinary one, so `menu` must not be used
        // below this line.
        menu->exit->trigger();
        QCOMPARE(f.count(), 1);
        QVERIFY(!editor->isFullScreen());
        QCOMPARE(editor->font().pointSize(), stored);
        QCOMPARE(menu_class(editor), QString("TextEditMenu"));
    }

    void closing_the_main_window_brings_a_presentation_back()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py"));
        f.window->add_tab(f.file("b.py"));
        // presentation_mode() takes no index and works on the current tab, so a.py is selected
        // explicitly.
        f.window->tabs()->setCurrentIndex(0);
        EditorTab* editor = f.tab(0);
        f.window->presentation_mode();
        QVERIFY(f.window->close());
        // Fixture still owns the closed window, so its tabs can be inspected. The editor was
        // appended after b.py, hence index 1.
        QCOMPARE(f.tab(1), editor);
        QVERIFY(!editor->isWindow());
    }

    void menus_follow_the_interface_language()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py"));
        EditorTab* editor = f.tab(0);
        f.window->new_window(0);
        auto menu = qobject_cast<TextEditWindowMenu*>(menus(editor).value(0));
        QVERIFY(menu);

        // A scroll area receives mouse context menu events on its viewport, so the event is sent
        // there with both local and global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(editor->viewport(), &event);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(tavri::plain_label(menu->exit->text()), QString("Close"));
        QCOMPARE(tavri::plain_label(menu->find->text()), QString("Find"));
        QCOMPARE(menu->start->shortcut(), QKeySequence("F5"));
        // Qt can leave shortcuts out of context menus depending on the platform, so having a
        // shortcut set is not enough for F5 to be displayed.
        QVERIFY(menu->start->isShortcutVisibleInContextMenu());
        menu->hide();

        tavri::open_group(QStringLiteral("Settings"))->setValue("Language", "de");
        // The menu object already exists when the language changes. Opening it again must refresh
        // the labels in place, including the submenu title.
        menu->context_menu(QPoint(5, 5));
        QCOMPARE(tavri::plain_label(menu->undo->text()), tavri::text("undo", "de"));
        QCOMPARE(tavri::plain_label(menu->search->title()), tavri::text("search", "de"));
        QCOMPARE(tavri::plain_label(menu->exit->text()), tavri::text("close_btn", "de"));
        menu->hide();
        // English is restored because the labels below are compared with en().
        tavri::open_group(QStringLiteral("Settings"))->setValue("Language", "en");
        // Closing puts the editor back into a tab, which presentation_mode() needs as its current
        // page.
        editor->close();

        f.window->presentation_mode();
        auto full = qobject_cast<TextEditFullscreenMenu*>(menus(editor).value(0));
        QVERIFY(full);
        full->context_menu(QPoint(5, 5));
        QCOMPARE(tavri::plain_label(full->exit->text()), en("exit_presentation_btn"));
        QCOMPARE(tavri::plain_label(full->coef->title()), en("font_sz_menu"));
        full->hide();
        editor->close();
    }

    void editing_items_act_on_their_editor()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py", "hello"));
        EditorTab* editor = f.tab(0);
        auto menu = menus(editor).value(0);
        menu->select_all->trigger();
        QCOMPARE(editor->textCursor().selectedText(), QString("hello"));
        // Cutting also fills the clipboard. Undo and redo leave it alone, so the paste further
        // down can bring "hello" back.
        menu->cut->trigger();
        QCOMPARE(editor->toPlainText(), QString());
        menu->undo->trigger();
        QCOMPARE(editor->toPlainText(), QString("hello"));
        menu->redo->trigger();
        QCOMPARE(editor->toPlainText(), QString());
        menu->paste->trigger();
        QCOMPARE(editor->toPlainText(), QString("hello"));

        // Find opens a find window on this editor.
        bool found = false;
        // The find window blocks the trigger until it is closed, so its parent is checked from the
        // callback while it is open, and the callback then dismisses it.
        const QStringList seen = ModalScript::run([&] { menu->find->trigger(); }, {[&found, editor](QWidget* modal) {
                                                      auto window = qobject_cast<FindWindow*>(modal);
                                                      found = window && window->parent == editor;
                                                      ModalScript::dismiss()(modal);
                                                  }});
        QVERIFY(found);
        QCOMPARE(seen, QStringList{ModalScript::entry("FindWindow", en("find_btn"))});
    }

    void find_window_searches_and_goes_to_lines()
    {
        Fixture f;
        f.window->add_tab(f.file("a.py", "Alpha beta\nkey: value: more\nnothing\nbeta BETA Beta\n"));
        EditorTab* editor = f.tab(0);
        // Declared after the fixture, so it is destroyed before the editor it works on.
        FindWindow window(editor);
        QCOMPARE(window.minimumSize(), QSize(400, 150));
        QVERIFY(window.isModal());
        QCOMPARE(window.counter->text(), QString("Total results: 0"));

        window.find_line->setText("BeTa");
        // Matching ignores case and lists a line once however often it matches: "beta BETA Beta"
        // holds three hits but adds one entry. Line numbers in the entries count from zero.
        QCOMPARE(window.list->count(), 2);
        QCOMPARE(window.list->item(0)->text(), QString("Line 0: \"Alpha beta\""));
        QCOMPARE(window.list->item(1)->text(), QString("Line 3: \"beta BETA Beta\""));
        QCOMPARE(window.counter->text(), QString("Total results: 2"));

        window.go_to_line(window.list->item(0));
        QCOMPARE(editor->textCursor().position(), 0);
        QVERIFY(window.list->count() == 2);

        window.find_line->setText("value");
        QCOMPARE(window.list->item(0)->text(), QString("Line 1: \"key: value: more\""));
        window.go_to_line(window.list->item(0));
        QCOMPARE(editor->textCursor().blockNumber(), 1);
        QCOMPARE(editor->textCursor().positionInBlock(), 0);

        // An empty search text clears the list instead of matching all lines.
        window.find_line->clear();
        QCOMPARE(window.list->count(), 0);
        QCOMPARE(window.counter->text(), QString("Total results: 0"));
    }

    // Opened while a large file still comes in, the list follows the whole text once it is there.
    void find_window_follows_a_file_still_loading()
    {
        Fixture f;
        QByteArray data;
        for (int i = 0; i < 40000; ++i)
            data += "line of text number " + QByteArray::number(i) + "\n";
        data += "needle\n";
        f.window->add_tab(f.file("big.txt", data));
        EditorTab* editor = f.tab(0);
        // Guards the premise: if the file were already loaded here, the test would pass without
        // covering a search during loading.
        QVERIFY(editor->is_loading());
        FindWindow window(editor);
        window.find_line->setText("NEEDLE");
        QTRY_VERIFY_WITH_TIMEOUT(!editor->is_loading(), 20000);
        // Checked without a further wait, so the results must be up to date by the time
        // is_loading() turns false.
        QCOMPARE(window.counter->text(), QString("Total results: 1"));
        QCOMPARE(window.list->item(0)->text(), QString("Line 40000: \"needle\""));
    }

    void find_from_the_main_window()
    {
        Fixture f;
        // The empty list returned by ModalScript means no dialog was recorded.
        QCOMPARE(ModalScript::run([&] { f.window->show_find_window(); }), QStringList());  // no tab: nothing opens
        f.window->add_tab(f.file("a.py"));
        const QStringList seen = ModalScript::run([&] { f.window->controls().find_btn->trigger(); }, {ModalScript::dismiss()});
        QCOMPARE(seen.size(), 1);
        // A record starts with the class name of the dialog followed by a bar, so the prefix is
        // enough to identify it.
        QVERIFY(seen[0].startsWith("FindWindow|"));
    }
};

TAVRI_TEST_MAIN(TestWindows)
#include "test_windows.moc"
