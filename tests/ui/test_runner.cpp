// Running programs from the main window, the terminal launcher and the system monitor.
#include "settings.h"
#include "defaults.h"
#include "editortab.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "modalscript.h"
#include "runscript.h"
#include "systemmonitor.h"
#include "tabwidget.h"
#include "tavritest.h"

#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

// Drives one real IdeWindow through program runs and checks the status label and the files that
// the runs leave behind. A test opens a tab with its own start or debug command and triggers the
// run, then expect_status waits for it to end before comparing the label. The window is shared by
// the tests, so init gives each a new folder and resets autosave, the project and the label, while
// cleanup waits for running programs before it deletes tabs and monitors. Questions about unsaved
// text are answered through ModalScript.
class TestRunner : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    std::unique_ptr<IdeWindow> window;
    QString folder;

    // The file is written before the tab is built on its path. The commands are set on the tab
    // itself, so a test picks what runs, and the tab becomes the current one, which start_program
    // falls back to. The pointer stays valid until cleanup deletes the tabs.
    EditorTab* open_tab(const QString& name, const QByteArray& content, const QString& language,
                        const QString& start = QString(), const QString& debug = QString())
    {
        const QString file = folder + QLatin1Char('/') + name;
        write_file(file, content);
        auto tab = new EditorTab(file, window.get());
        tab->language = language;
        tab->start_command = start;
        tab->debug_command = debug;
        window->tabs()->addTab(tab, name);
        window->tabs()->setCurrentWidget(tab);
        return tab;
    }

    // With 0, running a changed tab first asks Save, Not save or Cancel; with 1 it asks nothing.
    void set_autosave(int on)
    {
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Autosave"), on);
    }

    // Waits for the runs and for their statuses to reach the label.
    void expect_status(const QString& status)
    {
        // The end of the process is not yet the label's text, so the comparison is retried while
        // events are handled. A mismatch returns from this helper only; the calling test runs on
        // and is still marked failed.
        window->wait_for_program_runs();
        QTRY_COMPARE(window->controls().exit_code->text(), status);
    }


    // The search covers the window's children at any depth and counts closed monitors too, since
    // closing one does not delete it.
    int monitors() const
    {
        return window->findChildren<SystemMonitor*>().size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(CONFIG_PATH()));
        window = std::make_unique<IdeWindow>();
        window->set_run_input(QProcess::nullDevice());
        language_list().set(QStringLiteral("Shell"), LanguageRecord{QString(), {"sh"}, "sh \"{filename}\"", ""});
    }

    void init()
    {
        static int n = 0;
        // The quotes, apostrophe and spaces put the quoting of commands to the test: cp
        // "{filename}" copy.txt must still reach the file. The counter gives each test its own
        // folder, so a copy.txt or ran found there comes from that test.
        folder = root.path() + QStringLiteral("/it's \"my\" dir %1").arg(++n);
        QVERIFY(QDir().mkpath(folder));
        set_autosave(1);
        // A project left open would put its commands before those of the next test's tabs.
        window->project().close();
        window->controls().exit_code->setText(QStringLiteral("-"));
    }

    void cleanup()
    {
        // The runs end and their queued events are handled while the tabs still exist.
        window->wait_for_program_runs();
        QCoreApplication::processEvents();
        while (window->tabs()->count() > 0)
            delete window->tabs()->widget(0);
        for (SystemMonitor* monitor : window->findChildren<SystemMonitor*>())
            delete monitor;
    }

    void start_and_debug_use_their_templates()
    {
        // In parentheses, exit ends only a subshell, and 3 becomes the status of the command. Two
        // different numbers tell which of the tab's two commands ran.
        open_tab(QStringLiteral("a b.sh"), "exit 3\n", QStringLiteral("Shell"), "(exit 3)", "(exit 4)");
        window->controls().start_btn->trigger();
        expect_status(QStringLiteral("Exit code: 3"));
        window->controls().debug_btn->trigger();
        expect_status(QStringLiteral("Exit code: 4"));
        // The output file stays in the config folder after the run, the script is gone, and
        // nothing is written beside the source.
        QVERIFY(QDir(CONFIG_PATH()).entryList({"process_*.txt"}).size() >= 1);
        QVERIFY(QDir(CONFIG_PATH()).entryList({"process_*.sh"}).isEmpty());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/a b.sh.output")));
    }

    void the_given_tab_runs_else_the_current_one()
    {
        EditorTab* first = open_tab(QStringLiteral("one.sh"), "", QStringLiteral("Shell"), "(exit 1)");
        open_tab(QStringLiteral("two.sh"), "", QStringLiteral("Shell"), "(exit 2)");
        window->start_program(first);
        expect_status(QStringLiteral("Exit code: 1"));
        // A widget that is no EditorTab counts as no choice, so the current tab runs: two.sh,
        // opened last, hence 2.
        QWidget not_a_tab;
        window->start_program(&not_a_tab);
        expect_status(QStringLiteral("Exit code: 2"));
    }

    void project_template_wins_over_language()
    {
        open_tab(QStringLiteral("x.zz"), "", QStringLiteral("Unknown"));
        // The tab has an unregistered language and no command of its own, so the 6 can come only
        // from the project.
        window->project().open(QString(), Json{{"name", "p"}, {"start_command", "(exit 6)"}, {"debug_command", ""}}, false);
        window->start_program();
        expect_status(QStringLiteral("Exit code: 6"));
        window->debug_program();  // an empty project template still runs the script
        expect_status(QStringLiteral("Exit code: 0"));
    }

    void unknown_language_cannot_start()
    {
        // The tab does have a command, but its language is not registered, so the label names the
        // file instead of showing exit code 1.
        open_tab(QStringLiteral("x.zz"), "", QStringLiteral("Removed"), "(exit 1)");
        window->start_program();
        expect_status(QStringLiteral("Can`t start \"x.zz\""));
    }

    void no_tab_leaves_status_alone()
    {
        // A text that no run would produce shows that neither call touched the label.
        window->controls().exit_code->setText(QStringLiteral("kept"));
        window->start_program();
        window->debug_program();
        window->wait_for_program_runs();
        QCoreApplication::processEvents();
        QCOMPARE(window->controls().exit_code->text(), QStringLiteral("kept"));
        QCOMPARE(monitors(), 0);
    }

    void not_save_runs_the_stored_file()
    {
        set_autosave(0);
        // copy.txt has a relative name and is looked for in the tab's folder, so this also checks
        // the run's working directory. Its content tells which text was on disk when the program
        // ran.
        EditorTab* tab = open_tab(QStringLiteral("s.sh"), "stored\n", QStringLiteral("Shell"), "cp \"{filename}\" copy.txt");
        tab->selectAll();
        tab->insertPlainText(QStringLiteral("edited\n"));
        ModalScript::run([&] { window->start_program(); }, {ModalScript::click(QStringLiteral("Not save"))});
        expect_status(QStringLiteral("Exit code: 0"));
        QCOMPARE(read_file(folder + QStringLiteral("/copy.txt")), QByteArray("stored\n"));
        QCOMPARE(read_file(tab->file), QByteArray("stored\n"));
        QCOMPARE(tab->toPlainText(), QStringLiteral("edited\n"));
        QVERIFY(tab->document()->isModified());
        QVERIFY(tab->is_unsaved());
    }

    void save_then_run()
    {
        set_autosave(0);
        EditorTab* tab = open_tab(QStringLiteral("s.sh"), "stored\n", QStringLiteral("Shell"), "cp \"{filename}\" copy.txt");
        tab->selectAll();
        tab->insertPlainText(QStringLiteral("edited\n"));
        ModalScript::run([&] { window->start_program(); }, {ModalScript::click(QStringLiteral("Save"))});
        expect_status(QStringLiteral("Exit code: 0"));
        // The copy holds the new text only if the save was finished before the program read the
        // file.
        QCOMPARE(read_file(folder + QStringLiteral("/copy.txt")), QByteArray("edited\n"));
    }

    void cancel_runs_nothing_and_opens_no_monitor()
    {
        set_autosave(0);
        EditorTab* tab = open_tab(QStringLiteral("c.sh"), "", QStringLiteral("Shell"), "touch ran", "touch ran");
        tab->insertPlainText(QStringLiteral("changed"));
        ModalScript::run([&] { window->start_program(); }, {ModalScript::click(QStringLiteral("Cancel"))});
        ModalScript::run([&] { window->debug_program(); }, {ModalScript::click(QStringLiteral("Cancel"))});
        window->wait_for_program_runs();
        QCoreApplication::processEvents();
        QCOMPARE(window->controls().exit_code->text(), QStringLiteral("-"));
        // The question comes before the monitor opens, so a cancelled debug leaves none.
        QCOMPARE(monitors(), 0);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/ran")));
    }

    void autosave_on_asks_nothing()
    {
        set_autosave(1);
        EditorTab* tab = open_tab(QStringLiteral("a.sh"), "", QStringLiteral("Shell"), "(exit 7)");
        tab->insertPlainText(QStringLiteral("changed"));
        QCOMPARE(ModalScript::run([&] { window->start_program(); }), QStringList());
        expect_status(QStringLiteral("Exit code: 7"));
    }

    void debug_opens_a_monitor_even_when_it_cannot_start()
    {
        open_tab(QStringLiteral("x.zz"), "", QString());
        window->debug_program();
        // Here the monitor opens although the run is refused, and the second debug adds another
        // instead of reusing the first.
        QCOMPARE(monitors(), 1);
        QVERIFY(window->findChild<SystemMonitor*>()->isVisible());
        expect_status(QStringLiteral("Can`t start \"x.zz\""));
        window->debug_program();
        QCOMPARE(monitors(), 2);
    }

    void monitor_bars_formats_and_lifecycle()
    {
        window->show_monitor();
        window->show_monitor();
        const auto all = window->findChildren<SystemMonitor*>();
        QCOMPARE(all.size(), 2);
        SystemMonitor* monitor = all.first();
        QVERIFY(monitor->isVisible());
        QVERIFY(!monitor->isModal());
        QCOMPARE(monitor->windowTitle(), QStringLiteral("Tavri System monitor"));
        QCOMPARE(monitor->minimumSize(), QSize(300, 200));
        QCOMPARE(monitor->ide_process, QCoreApplication::applicationPid());
        QCOMPARE(monitor->processor->format(), QStringLiteral("CPU usage: %p%"));
        // QProgressBar fills in %p with the percentage and %v with the value, so value and maximum
        // must both be in megabytes for the text to be right.
        QCOMPARE(monitor->ram->format(), QStringLiteral("Memory usage: %p% - %v MB"));
        QCOMPARE(monitor->ide->format(), QStringLiteral("Tavri memory usage: %p% - %v MB"));
        for (QProgressBar* bar : {monitor->processor, monitor->ram, monitor->ide})
            QCOMPARE(bar->objectName(), QStringLiteral("monitor"));
        QCOMPARE(monitor->processor->maximum(), 100);
        const int total = int(bytes_to_mb(double(read_memory()->total)));
        QCOMPARE(monitor->ram->maximum(), total);
        QCOMPARE(monitor->ide->maximum(), total);
        QVERIFY(monitor->ram->value() > 0);
        QVERIFY(monitor->ide->value() > 0);
        QVERIFY(QRegularExpression("^CPU usage: \\d+%$").match(monitor->processor->text()).hasMatch());
        QVERIFY(QRegularExpression("^Memory usage: \\d+% - \\d+ MB$").match(monitor->ram->text()).hasMatch());
        QVERIFY(QRegularExpression("^Tavri memory usage: \\d+% - \\d+ MB$").match(monitor->ide->text()).hasMatch());
        for (SystemMonitor* each : all) {
            QCOMPARE(each->timer->interval(), 1000);
            QVERIFY(each->timer->isActive());
        }
        // A reading keeps the maxima; a larger own memory shows in whole megabytes.
        monitor->monitor();
        QCOMPARE(monitor->ram->maximum(), total);
        QCOMPARE(monitor->ide->maximum(), total);

        // Closing hides the monitor and stops its timer but keeps the object, so the count stays 2
        // and the other one goes on reading.
        monitor->close();
        QVERIFY(!monitor->timer->isActive());
        QVERIFY(!monitor->isVisible());
        QCOMPARE(window->findChildren<SystemMonitor*>().size(), 2);
        QVERIFY(all.last()->timer->isActive());
        // The fraction is dropped: 5.5 MB gives 5, where rounding would give 6.
        QCOMPARE(SystemMonitor::bytes_to_mb(5.5 * 1048576), qint64(5));
    }

    void terminal_opens_in_the_tab_folder_or_home()
    {
        // A stand-in xterm on PATH records where and how it was started.
        const QString bin = root.path() + QStringLiteral("/bin");
        const QString log = root.path() + QStringLiteral("/terminal.log");
        write_file(bin + QStringLiteral("/xterm"),
                   "#!/bin/bash\n{ echo \"$PWD\"; printf '%s\\n' \"$@\"; cut -d' ' -f5,6 /proc/$$/stat; } > '"
                       + log.toUtf8() + ".tmp'\nmv '" + log.toUtf8() + ".tmp' '" + log.toUtf8() + "'\n");
        QFile::setPermissions(bin + QStringLiteral("/xterm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + path);
        const QString own_group = QStringLiteral("%1 %2").arg(getpgrp()).arg(getsid(0));

        window->controls().exit_code->setText(QStringLiteral("kept"));
        window->start_terminal();
        QTRY_VERIFY(QFile::exists(log));
        QStringList lines = QString::fromUtf8(read_file(log)).split(QLatin1Char('\n'));
        // With no tab open the terminal starts in USER(), and its arguments are -e bash.
        QCOMPARE(lines.mid(0, 3), QStringList({USER(), "-e", "bash"}));
        QVERIFY(lines.value(3) != own_group);
        // Otherwise the wait below would succeed on the log of the first start.
        QFile::remove(log);

        open_tab(QStringLiteral("t.sh"), "", QStringLiteral("Shell"));
        window->start_terminal();
        QTRY_VERIFY(QFile::exists(log));
        lines = QString::fromUtf8(read_file(log)).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), folder);
        QCOMPARE(window->controls().exit_code->text(), QStringLiteral("kept"));
        qputenv("PATH", path);
    }
};

TAVRI_TEST_MAIN(TestRunner)
#include "test_runner.moc"
