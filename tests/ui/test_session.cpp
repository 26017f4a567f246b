// Closing the main window, restarting and the replay of the last run.
#include "workspace_support.h"

#include <QTabBar>
#include <QCloseEvent>

using namespace workspace_test;
using tavri::test::read_file;

// Drives whole windows made by Fixture: tabs are opened and changed, the window is closed, and
// then the files on disk and the "Last" group in the settings store are checked. Closing writes
// that group and replay_last_run reads and empties it, so the store is the only link between one
// run and the next.
class TestSession : public QObject {
    Q_OBJECT

    // The "Last" group decoded: path → index, plus "current" and "project".
    static QMap<QString, QVariant> last_record()
    {
        auto last = tavri::open_group("Last");
        QMap<QString, QVariant> record;
        for (const QString& key : last->childKeys()) {
            // Keys that decode to a path hold a tab index. A value that does not read as an
            // integer becomes -100, which matches neither a tab position nor the -1 used for "no
            // tab", so a badly written entry fails the comparison.
            if (const auto path = tavri::path_for_last_key(key))
                record.insert(*path, tavri::read_int(*last, key).value_or(-100));
            else
                record.insert(key, last->value(key));
        }
        return record;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a record left by one
    // closed window cannot satisfy the checks of the next.
    void init() { tavri::open_group("Last")->clear(); }

    void exit_with_three_changed_tabs_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("save") << en("save_btn") << true << true;
        QTest::newRow("not save") << en("discard_btn") << true << false;
        // Cancel is the row where nothing may happen: the window stays, the files keep "x" and no
        // record is written.
        QTest::newRow("cancel") << en("cancel_btn") << false << false;
    }
    void exit_with_three_changed_tabs()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        Fixture f;
        QStringList files;
        for (const char* name : {"a.py", "b.py", "c.py"}) {
            files.append(f.file(name, "x"));
            f.window->add_tab(files.last());
            f.tab(f.count() - 1)->insertPlainText("y");
        }
        bool closed = false;
        // close() blocks while its message box is up, so it runs inside the script, which answers
        // the box and returns what it saw. The single expected entry shows that three changed tabs
        // lead to one question, not three.
        const QStringList seen = ModalScript::run([&] { closed = f.window->close(); }, {click(answer)});
        QCOMPARE(closed, closes);
        QCOMPARE(seen, QStringList{ModalScript::entry("WarningMessageBox", en("warning_text"), en("save_warning"))});
        for (const QString& file : files)
            QCOMPARE(read_file(file), QByteArray(written ? "xy" : "x"));
        // Saving and discarding both record the tabs. b.py was added second, hence index 1; the
        // record does not depend on the changes being kept.
        if (closes) {
            QCOMPARE(last_record().value(files[1]).toInt(), 1);
        } else {
            QVERIFY(f.window->isVisible());
            QCOMPARE(f.count(), 3);
            QCOMPARE(f.tab(2)->toPlainText(), QString("xy"));
            QVERIFY(last_record().isEmpty());
        }
    }

    void save_at_exit_writes_only_the_changed_tabs()
    {
        Fixture f;
        // The file is replaced on disk after it was opened. Were every tab saved at exit, the old
        // "a" and "b" lines would overwrite "other", so only tabs with changes may be written.
        const QString untouched = f.file("crlf.py", "a\r\nb\r\n");
        const QString changed = f.file("b.py", "x");
        f.window->add_tab(untouched);
        f.window->add_tab(changed);
        f.tab(1)->insertPlainText("y");
        // Another program changes the untouched file meanwhile.
        tavri::test::write_file(untouched, "other\r\n");
        bool closed = false;
        ModalScript::run([&] { closed = f.window->close(); }, {click(en("save_btn"))});
        QVERIFY(closed);
        QCOMPARE(read_file(untouched), QByteArray("other\r\n"));
        QCOMPARE(read_file(changed), QByteArray("xy"));
    }

    void exit_without_changes_asks_nothing_and_records_the_run()
    {
        Fixture f;
        f.window->showMaximized();
        const QString a = f.file("a.py");
        const QString b = f.file("b.py");
        f.window->add_tab(a);
        f.window->add_tab(b);
        f.window->tabs()->setCurrentIndex(0);
        f.window->project().open(f.dir.path(), tavri::Json::object({{"name", "P"}}), false);
        bool closed = false;
        // No answers are scripted, and the empty result shows that no dialog came up.
        QCOMPARE(ModalScript::run([&] { closed = f.window->close(); }), QStringList());
        QVERIFY(closed);
        const auto record = last_record();
        QCOMPARE(record.value(a).toInt(), 0);
        QCOMPARE(record.value(b).toInt(), 1);
        QCOMPARE(record.value("current").toInt(), 0);
        QCOMPARE(record.value("project").toString(), f.dir.path());
        // Two paths, "current" and "project" make four. The count rules out further keys that the
        // checks above would not notice.
        QCOMPARE(record.size(), 4);
        // A maximized window stores a word here, while a normal one stores a rectangle, so a
        // reader of "Geometry" has to accept both forms.
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->value("Geometry").toString(), QString("Maximized"));
        QCOMPARE(tavri::read_int_list(*tavri::open_group(QStringLiteral("Options")), "Splitter")->size(), 3);
        f.window->project().close();
    }

    void exit_without_tabs_records_minus_one()
    {
        Fixture f;
        f.window->showNormal();
        f.window->setGeometry(QRect(30, 40, 800, 600));
        QVERIFY(f.window->close());
        // Without tabs "current" is -1, and without an open project there is no "project" key at
        // all; the whole map is compared to prove that.
        QCOMPARE(last_record(), (QMap<QString, QVariant>{{"current", -1}}));
        QVERIFY(tavri::read_rect(*tavri::open_group(QStringLiteral("Options")), "Geometry"));
    }

    void a_detached_changed_editor_is_asked_about_and_brought_back()
    {
        Fixture f;
        const QString a = f.file("a.py", "a");
        const QString b = f.file("b.py", "b");
        const QString c = f.file("c.py", "c");
        for (const QString& file : {a, b, c})
            f.window->add_tab(file);
        f.window->new_window(0);
        // QPointer turns null if the editor is destroyed. The later check on it therefore proves
        // that closing brought the same editor back instead of deleting it.
        QPointer<EditorTab> detached = f.window->detached_editors().value(0).data();
        QVERIFY(detached && detached->isWindow());
        detached->insertPlainText("!");
        bool closed = false;
        QCOMPARE(ModalScript::run([&] { closed = f.window->close(); }, {click(en("save_btn"))}).size(), 1);
        QVERIFY(closed);
        QCOMPARE(read_file(a), QByteArray("a!"));
        QVERIFY(detached);
        QVERIFY(!detached->isWindow());
        // Detaching a.py left b.py and c.py at 0 and 1. The returning editor goes to the end, at
        // 2, and also becomes the current tab, which is what the record must show.
        QCOMPARE(f.window->tabs()->indexOf(detached), 2);
        const auto record = last_record();
        QCOMPARE(record.value(a).toInt(), 2);
        QCOMPARE(record.value(b).toInt(), 0);
        QCOMPARE(record.value("current").toInt(), 2);
    }

    void a_pending_autosave_is_written_at_exit()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue("Autosave", 1);
        const QString a = f.file("a.py", "old");
        f.window->add_tab(a);
        f.tab(0)->insertPlainText("+");
        bool closed = false;
        // The window closes straight after the typing. With autosave on, the text still has to
        // reach the file, and no question about changes may appear.
        QCOMPARE(ModalScript::run([&] { closed = f.window->close(); }), QStringList());
        QVERIFY(closed);
        QCOMPARE(read_file(a), QByteArray("old+"));
    }

    void the_last_run_comes_back_with_linux_paths()
    {
        QStringList files;
        // This folder belongs to the test, not to a Fixture, so the files are still there when the
        // second window replays the run.
        QTemporaryDir dir;
        for (const char* name : {"z.py", "m.py", "sub dir/a.py", "ü.py"}) {
            files.append(dir.path() + "/" + name);
            tavri::test::write_file(files.last(), "x");
        }
        QVERIFY(files[0].startsWith('/'));
        {
            Fixture f;
            for (const QString& file : files)
                f.window->add_tab(file);
            // The order z, m, a, ü becomes m, a, ü, z. The record has to follow the tab bar and
            // not the order of opening, so z.py is stored with index 3 and tab 1 is "sub
            // dir/a.py".
            f.window->tabs()->tabBar()->moveTab(0, 3);  // z.py last
            f.window->tabs()->setCurrentIndex(1);
            QVERIFY(f.window->close());
        }
        Fixture f;
        f.window->replay_last_run();
        QCOMPARE(f.count(), 4);
        QStringList reopened;
        for (int i = 0; i < f.count(); ++i)
            reopened.append(f.tab(i)->file);
        QCOMPARE(reopened, QStringList({files[1], files[2], files[3], files[0]}));
        QCOMPARE(f.window->tabs()->currentIndex(), 1);
        // Replay uses up the record, so a replayed run is not opened a second time.
        QVERIFY(tavri::open_group("Last")->childKeys().isEmpty());
    }

    void replay_passes_over_missing_files_and_keeps_indices()
    {
        Fixture f;
        const QString a = f.file("a.py");
        const QString b = f.file("b.py");
        const QString c = f.file("c.py");
        {
            auto last = tavri::open_group("Last");
            // Stored out of order, with a vanished file and a stray key of another kind.
            last->setValue(tavri::last_key_for_path(c), 2);
            // The stored indices are a 0, gone 1, c 2 and b -1. Files are reopened in index order
            // with the missing one passed over, and an index of -1 sorts behind the real ones,
            // giving a, c, b.
            last->setValue(tavri::last_key_for_path(f.dir.path() + "/gone.py"), 1);
            last->setValue(tavri::last_key_for_path(a), 0);
            last->setValue(tavri::last_key_for_path(b), -1);
            last->setValue("stray", 5);
            last->setValue("current", 7);
        }
        f.window->replay_last_run();
        QStringList reopened;
        for (int i = 0; i < f.count(); ++i)
            reopened.append(f.tab(i)->filename);
        QCOMPARE(reopened, QStringList({"a.py", "c.py", "b.py"}));
        // "current" names no tab: the last reopened stays current.
        QCOMPARE(f.window->tabs()->currentIndex(), 2);
        QVERIFY(tavri::open_group("Last")->childKeys().isEmpty());
    }

    void a_last_run_that_cannot_open_is_cleared_first()
    {
        // A project file nested far too deep: refused with a message, and the record is gone
        // before anything is opened, so no later start meets it again.
        Fixture f;
        const QString project = f.dir.path() + "/deep";
        // The value of "name" is a hundred thousand opening brackets followed by as many closing
        // ones, so the text is balanced and only its depth is the problem.
        tavri::test::write_file(project + "/.tavriproject",
                                "{\"name\": " + QByteArray(100000, 0x5b) + QByteArray(100000, 0x5d) + "}");
        tavri::open_group("Last")->setValue("project", project);
        const QStringList seen = ModalScript::run([&] { f.window->replay_last_run(); }, {ModalScript::dismiss()});
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].contains("nested"), qPrintable(seen[0]));
        QVERIFY(!f.window->project().is_open());
        QVERIFY(tavri::open_group("Last")->childKeys().isEmpty());
    }

    void restart_answers()
    {
        Fixture f;
        f.window->show();
        f.window->add_tab(f.file("a.py", "x"));
        f.tab(0)->insertPlainText("y");
        QStringList started;
        const auto real_start = IdeWindow::start_anew;
        IdeWindow::start_anew = [&started](const QString& program, const QStringList& arguments) {
            started = QStringList{program} + arguments;
        };

        // Later: nothing.
        {
            const QStringList seen = ModalScript::run([&] { f.window->restart(); }, {click(en("later_btn"))});
            QCOMPARE(seen, QStringList{ModalScript::entry("WarningMessageBox", en("restart_btn"), en("restart_warning"))});
            QVERIFY(f.window->isVisible());
        }
        // Restart, then Cancel in the exit prompt: still open, changes kept, nothing started.
        {
            // The answers are used in order: the first goes to the restart question, the second to
            // the exit prompt that the unsaved "y" brings up.
            ModalScript::run([&] { f.window->restart(); }, {click(en("restart_btn")), click(en("cancel_btn"))});
            QVERIFY(f.window->isVisible());
            QCOMPARE(f.tab(0)->toPlainText(), QString("xy"));
            QVERIFY(started.isEmpty());
        }
        // Restart and Not save: the window closes and the program starts anew with its arguments.
        {
            ModalScript::run([&] { f.window->restart(); }, {click(en("restart_btn")), click(en("discard_btn"))});
            QVERIFY(!f.window->isVisible());
            // The first entry of arguments() is the program name. It is dropped because the
            // program is passed separately and would otherwise appear twice.
            QCOMPARE(started, QStringList{QCoreApplication::applicationFilePath()} + QCoreApplication::arguments().mid(1));
        }
        IdeWindow::start_anew = real_start;
    }
};

TAVRI_TEST_MAIN(TestSession)
#include "test_session.moc"
