// Extensions: real .py files in temporary folders, loaded by the embedded interpreter and run
// in a real main window.
#include "defaults.h"
#include "editortab.h"
#include "extensionclock.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "extensionpage.h"
#include "extensionssettings.h"
#include "filechooser.h"
#include "idewindow.h"
#include "modalscript.h"
#include "settings.h"
#include "startrecord.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "texts.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace py = pybind11;
using tavri::test::read_file;
using tavri::test::write_file;

namespace {

using tavri::test::en;

// Builds an answer that presses the button with the given text. The answer is itself a function of
// the modal window, so a test can hand it to ModalScript or call it from an answer of its own.
constexpr auto click = &ModalScript::click;

// A page that shows a label with `text`: what most test extensions add.
QByteArray page_extension(const QString& title, const QString& body = {})
{
    // The title goes between single quotes unescaped, so it may hold neither a quote nor a
    // backslash. The body is pasted after main's last line and needs its own indentation of four
    // spaces.
    return QStringLiteral("def main(ide):\n    page = ide.add_page(%1)\n    page.add_label('hello')\n%2")
        .arg(QStringLiteral("'") + title + QStringLiteral("'"), body)
        .toUtf8();
}

}  // namespace

// A test writes .py files, calls load(), then builds an IdeWindow with
// ExtensionHost::start_extensions and looks at its pages, list and status text. The interpreter is
// started once and shared; init() resets settings, folders, time limit and start record between
// tests.
class TestExtensions : public QObject {
    Q_OBJECT

    QTemporaryDir builtin_;
    // The extension folder inside the configuration folder. Its path is known once initTestCase()
    // has run; load() reads it after the built-in folder.
    QString user_;

    // Writes a file to the built-in folder. Like user(), it has to be called before load(), which
    // is when the folders are read.
    QString builtin(const QString& name, const QByteArray& code)
    {
        const QString path = builtin_.path() + "/" + name;
        write_file(path, code);
        return path;
    }
    QString user(const QString& name, const QByteArray& code)
    {
        const QString path = user_ + "/" + name;
        write_file(path, code);
        return path;
    }
    // Runs the top-level code of the files and collects their main functions. Those mains run
    // later, while the window is built, which is why some tests can check names() without a
    // window.
    void load()
    {
        tavri::ext::load_extensions(builtin_.path(), user_);
    }
    // Keeps the order of mains(), because the order in which extensions are found also decides the
    // order of their pages.
    static QStringList names()
    {
        QStringList found;
        for (const auto& extension : tavri::ext::mains())
            found.append(extension.name);
        return found;
    }
    static QStringList page_titles(IdeWindow& window)
    {
        QStringList titles;
        for (int i = 0; i < window.extension_panel()->count(); ++i)
            titles.append(window.extension_panel()->tabText(i));
        return titles;
    }
    // Returns null when no entry has exactly this name. Tests that dereference the result at once
    // rely on the extension being listed.
    static QListWidgetItem* item(IdeWindow& window, const QString& name)
    {
        const auto found = window.extension_list()->list->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QStringList labels(QWidget* page)
    {
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }

    // Looks for the English title, so it must be called before the language is switched: in German
    // the same page is called "Gliederung".
    static QWidget* outline_page(IdeWindow& window)
    {
        for (int i = 0; i < window.extension_panel()->count(); ++i)
            if (window.extension_panel()->tabText(i) == "Outline")
                return window.extension_panel()->widget(i);
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        user_ = tavri::config_item("extensions");
        // As from a desktop menu: no user-installed Python ahead of the system's on PATH. The
        // interpreter must still take the standard library of the library it runs on.
        qputenv("PATH", "/usr/local/bin:/usr/bin:/bin");
        // One start serves the whole class, so modules imported by one test may still be known to
        // Python in the next.
        QVERIFY(tavri::ext::start_python());
    }
    // Runs before each test and data row. The time limit goes back to 0 because the runaway tests
    // set 300 ms, and the record of a start is closed so that it is not taken for this test's.
    void init()
    {
        for (const char* group : {"Settings", "Options", "Extensions", "Last"})
            tavri::open_group(group)->clear();
        // The temporary folder is deleted and made again, since QTemporaryDir creates it just
        // once. The user folder is not made again here; load() has to do that.
        QDir(builtin_.path()).removeRecursively();
        QDir().mkpath(builtin_.path());
        QDir(user_).removeRecursively();
        FileChooser::set_function({});
        tavri::ext::set_time_limit_ms(0);
        tavri::ext::start_record::finish();
    }

    // The id of a process that has ended.
    static qint64 ended_pid()
    {
        QProcess process;
        // The id has to be read while the process is known to run, as QProcess reports 0 once it
        // has ended. Waiting for the end then makes sure that the id no longer belongs to a live
        // process.
        process.start("true", {});
        process.waitForStarted();
        const qint64 pid = process.processId();
        process.waitForFinished();
        return pid;
    }
    // The record a start left when it ended before its window.
    static void leave_record(qint64 pid, const QString& text)
    {
        // The process id is part of the file name, the same form that begin_record() uses for its
        // own record.
        write_file(tavri::CONFIG_PATH() + "/extension-start-" + QString::number(pid), text.toUtf8());
    }
    static QStringList records()
    {
        return QDir(tavri::CONFIG_PATH()).entryList({"extension-start-*"}, QDir::Files | QDir::Hidden);
    }

    void no_extensions_no_panel()
    {
        load();
        QVERIFY(tavri::ext::mains().isEmpty());
        // init() removed this folder, so its presence shows that loading creates it.
        QVERIFY(QFileInfo(user_).isDir());
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.extension_list()->list->count(), 0);
        QVERIFY(window.extension_panel()->isHidden());
        // "-" is what the status text shows as long as nothing has been reported; many tests below
        // use it to show that no extension failed.
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void compiled_standard_modules_import_with_a_plain_path()
    {
        // The modules named here include ones with compiled parts, which are found only if the
        // interpreter's library folders are right. The title is a small sum: crc32 of no bytes is
        // 0, and the whole root of 0 + 49 is 7.
        user("stdlib.py", "import math, struct, zlib, datetime, unicodedata, socket, subprocess, ssl\n"
                          "def main(ide):\n"
                          "    ide.add_page('%d' % math.isqrt(zlib.crc32(b'') + 49))\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        QCOMPARE(page_titles(window), QStringList{"7"});
        // The standard library is that of the library linked, not of another Python's.
        const auto sys = py::module_::import("sys");
        QCOMPARE(QString::fromStdString(sys.attr("prefix").cast<std::string>()), tavri::ext::python_home());
        // PY_MICRO_VERSION comes from the headers used to build the test, so this compares the
        // Python built against with the standard library and interpreter at run time.
        QCOMPARE(sys.attr("version_info").attr("micro").cast<int>(), PY_MICRO_VERSION);
    }

    void python_home_follows_the_library_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("home");
        // The home is the folder above the library that holds lib/python3.11/os.py: here opt/py,
        // one step above lib.
        QTest::newRow("in the home's lib folder") << "opt/py/lib/libpython3.11.so.1.0" << "opt/py";
        // From the multiarch folder the search has to climb one level more, past lib, before usr
        // fits.
        QTest::newRow("in a multiarch folder") << "usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0" << "usr";
        QTest::newRow("linked in the program") << "usr/bin/tavri" << "usr";
        // The folder other/lib holds python3.10 alone, and a standard library of another version
        // must not be accepted.
        QTest::newRow("another version's library only") << "other/lib/libpython3.11.so" << "";
        QTest::newRow("nothing above it") << "lone/libpython3.11.so" << "";
        QTest::newRow("unknown") << "" << "";
    }
    void python_home_follows_the_library()
    {
        QFETCH(QString, library);
        QFETCH(QString, home);
        QTemporaryDir root;
        // os.py is the file that marks a standard library. Empty files are enough, as the search
        // asks whether they exist and does not read them.
        for (const char* landmark : {"opt/py/lib/python3.11/os.py", "usr/lib/python3.11/os.py",
                                     "other/lib/python3.10/os.py"})
            write_file(root.path() + "/" + landmark, "");
        // An unknown library is passed as a null path and must give a null home, not the test's
        // root folder.
        const QString path = library.isEmpty() ? QString() : root.path() + "/" + library;
        if (!path.isEmpty())
            write_file(path, "");
        QCOMPARE(tavri::ext::python_home_for_library(path, "3.11"), home.isEmpty() ? QString() : root.path() + "/" + home);
    }

    void missing_builtin_folder()
    {
        // A built-in folder that does not exist counts as one without extensions, not as an error.
        tavri::ext::load_extensions(builtin_.path() + "/absent", user_);
        QVERIFY(tavri::ext::mains().isEmpty());
        IdeWindow window(ExtensionHost::start_extensions);
        QVERIFY(window.extension_panel()->isHidden());
    }

    void a_new_extension_is_stored_enabled_and_called()
    {
        user("first.py", page_extension("First"));
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        // The setting was cleared by init(), so the 1 was stored when the extension was first met.
        QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "first"), 1);
        QCOMPARE(page_titles(window), QStringList{"First"});
        // isVisibleTo() asks whether the panel shows whenever the window does, so the check does
        // not depend on the window being on screen yet.
        QVERIFY(window.extension_panel()->isVisibleTo(&window));
        QCOMPARE(labels(window.extension_panel()->widget(0)), QStringList{"hello"});
        QListWidgetItem* first = item(window, "first");
        QVERIFY(first);
        QVERIFY(first->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(first->checkState(), Qt::Checked);
        QCOMPARE(first->toolTip(), QString());
    }

    // The bundled extensions sit in the program's folder: a run as root must leave nothing there
    // that uninstalling would not remove.
    void loading_writes_no_compiled_files()
    {
        builtin("bundled.py", page_extension("Bundled"));
        user("mine.py", page_extension("Mine"));
        load();
        QCOMPARE(names(), QStringList({"bundled", "mine"}));
        // Folders and hidden entries are included, so a __pycache__ folder beside the source would
        // make this fail.
        QCOMPARE(QDir(builtin_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"bundled.py"});
        QCOMPARE(QDir(user_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"mine.py"});
    }

    void a_user_extension_replaces_a_builtin_in_its_place()
    {
        builtin("shared.py", page_extension("Built-in"));
        user("extra.py", page_extension("Extra"));
        user("shared.py", page_extension("Mine"));
        load();
        // The user's file of the same name takes the first place, where the built-in one stood,
        // and extra follows, although extra comes before shared by name.
        QCOMPARE(names(), QStringList({"shared", "extra"}));
        QCOMPARE(tavri::ext::mains().first().file, user_ + "/shared.py");
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(page_titles(window), QStringList({"Mine", "Extra"}));
    }

    void a_page_added_later_shows_the_panel()
    {
        user("late.py", "def main(ide):\n"
                        "    ide.call_later(0, lambda: ide.add_page('Late'))\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        // A delay of 0 still waits for the event loop, so the page is not there when the
        // constructor returns. The panel starts hidden and has to appear by itself when the page
        // arrives.
        QVERIFY(window.extension_panel()->isHidden());
        QTRY_COMPARE(page_titles(window), QStringList{"Late"});
        QVERIFY(window.extension_panel()->isVisibleTo(&window));
    }

    void skipped_files()
    {
        // No main, a module that is not there, not ending in ".py": nothing listed or reported.
        user("helper.py", "VALUE = 42\n");
        user("needs.py", "import no_such_module_anywhere\ndef main(ide): pass\n");
        user("notes.txt", "def main(ide): pass\n");
        // A user extension may import a module of its own from the user folder.
        user("uses.py", "import helper\ndef main(ide):\n    ide.add_page('v%d' % helper.VALUE)\n");
        load();
        // helper and needs are left out without a word, but helper can still be imported: uses
        // takes its 42 and makes the title "v42".
        QCOMPARE(names(), QStringList{"uses"});
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(page_titles(window), QStringList{"v42"});
        QCOMPARE(window.extension_list()->list->count(), 1);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void a_disabled_extension_is_listed_unchecked_and_not_called()
    {
        user("off.py", page_extension("Off"));
        user("on.py", page_extension("On"));
        // Stored before load(), as a user would have left it at an earlier start; the 0 has to
        // survive loading and not be set to 1 as for a new extension.
        tavri::open_group("Extensions")->setValue("off", 0);
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(page_titles(window), QStringList{"On"});
        QCOMPARE(item(window, "off")->checkState(), Qt::Unchecked);
        QCOMPARE(item(window, "on")->checkState(), Qt::Checked);
        QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "off"), 0);
    }

    void switching_asks_for_a_restart()
    {
        user("one.py", page_extension("One"));
        // There is no gone.py: the key stands for an extension that was removed, and its choice
        // must not be wiped.
        tavri::open_group("Extensions")->setValue("gone", 1);
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QListWidgetItem* one = item(window, "one");

        // A click on the name: the box is as stored, nothing happens.
        {
            // A script without answers records whatever modal window opens, so an empty list shows
            // that none did.
            ModalScript script;
            window.extension_list()->extension_enable(one);
            QCOMPARE(script.seen, QStringList());
            QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "one"), 1);
        }
        // Unchecked: 0 is stored before the prompt, and Later keeps it.
        {
            // The check runs while the prompt is open. This matters because choosing to restart
            // could end the program before a later write.
            ModalScript script({[&](QWidget* modal) {
                QCOMPARE(tavri::read_int(*tavri::open_group("Extensions"), "one"), 0);
                click(en("later_btn"))(modal);
            }});
            one->setCheckState(Qt::Unchecked);
            // Changing the check state in code does not send itemClicked, so the signal is sent by
            // hand to go the way a real click does.
            Q_EMIT window.extension_list()->list->itemClicked(one);
            QVERIFY(script.all_answered());
            QCOMPARE(script.seen.size(), 1);
            QVERIFY(script.seen[0].contains(en("restart_warning")));
            QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "one"), 0);
            // Still running until the restart.
            QCOMPARE(page_titles(window), QStringList{"One"});
        }
        // Checked again: 1 and the prompt.
        {
            ModalScript script({click(en("later_btn"))});
            one->setCheckState(Qt::Checked);
            // Called directly this time: the slot compares the box with the stored value, so a box
            // that differs is enough to store 1 and prompt.
            window.extension_list()->extension_enable(one);
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "one"), 1);
        }
        // Keys of extensions no longer found stay.
        QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "gone"), 1);
    }

    void import_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copied");
        QTest::newRow("a .py file") << "tool.py" << true;
        QTest::newRow("not ending in .py") << "tool.txt" << false;
        // The ending is compared with its case, in line with the loader's ".py".
        QTest::newRow("ending in .PY") << "tool.PY" << false;
    }
    void import()
    {
        QFETCH(QString, name);
        QFETCH(bool, copied);
        QTemporaryDir elsewhere;
        const QString source = elsewhere.path() + "/" + name;
        write_file(source, "def main(ide): pass\n");
        // The execute bit is set because a newly created file would not have it, so the later
        // comparison can tell copied permissions from default ones.
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Three days back, so a copy that got the current time would not match.
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
        {
            // setFileTime() needs an open file; the block closes it again before the import reads
            // it.
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QString started_at;
        FileChooser::set_function([&](QWidget*, FileChooser::Mode mode, const QString& start, const QString& filters) {
            started_at = start + "|" + filters;
            // The path comes back with backslashes, so the import has to turn them into slashes
            // before it can find the file.
            return mode == FileChooser::Mode::Open ? QString(source).replace('/', '\\') : QString();
        });
        // For files that are refused no answer is prepared, as no window may open; the count of
        // windows seen below checks that.
        ModalScript script(copied ? QList<ModalScript::Answer>{click(en("later_btn"))} : QList<ModalScript::Answer>{});
        window.extension_list()->import_btn->click();
        QCOMPARE(started_at, QDir::rootPath() + "|Extensions Files (*.py)");
        QCOMPARE(script.seen.size(), copied ? 1 : 0);
        const QFileInfo target(user_ + "/" + name);
        QCOMPARE(target.exists(), copied);
        if (copied) {
            QCOMPARE(read_file(target.filePath()), QByteArray("def main(ide): pass\n"));
            // Compared in whole seconds, since the two folders may store times with different
            // precision.
            QCOMPARE(target.lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
            // The mask keeps the user, group and other bits of Qt's permission flags and drops the
            // owner bits, which lie above 0x0FFF.
            QCOMPARE(target.permissions() & 0x0FFF, QFileInfo(source).permissions() & 0x0FFF);
            QVERIFY(script.seen[0].contains(en("restart_warning")));
        }
    }

    void import_replaces_and_reports_a_failed_copy()
    {
        const QString existing = user("tool.py", "old\n");
        QTemporaryDir elsewhere;
        const QString source = elsewhere.path() + "/tool.py";
        write_file(source, "def main(ide): pass\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QString chosen = source;
        // Refers to chosen, so the second part changes the source by assigning the variable.
        FileChooser::set_function([&](QWidget*, FileChooser::Mode, const QString&, const QString&) { return chosen; });
        {
            ModalScript script({click(en("later_btn"))});
            window.extension_list()->import_ext();
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(read_file(existing), QByteArray("def main(ide): pass\n"));
            // Hidden files are listed as well: the old file is replaced and nothing temporary
            // stays behind, which the loader might otherwise meet.
            QCOMPARE(QDir(user_).entryList(QDir::Files | QDir::Hidden), QStringList{"tool.py"});
        }
        // The file chosen already lies in the folder: reported, no restart prompt.
        {
            // Source and target are now the same file. Removing or emptying the target before
            // copying would lose the extension, so its content is checked again afterwards.
            chosen = existing;
            ModalScript script({click("OK")});
            window.extension_list()->import_ext();
            QCOMPARE(script.seen.size(), 1);
            QVERIFY(script.seen[0].contains("already in the extension folder"));
            QCOMPARE(read_file(existing), QByteArray("def main(ide): pass\n"));
        }
    }

    void failures_are_reported_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        // The place in brackets is in the extension's own file: 1 / 0 stands on the second line of
        // bad.py.
        QTest::newRow("raises in main") << "def main(ide):\n    1 / 0\n" << "ZeroDivisionError: division by zero (bad.py, line 2)";
        // Just the kind of error is compared, because the wording of syntax errors differs between
        // Python versions.
        QTest::newRow("syntax error") << "def main(ide) pass\n" << "SyntaxError";
        QTest::newRow("raises while loading") << "raise RuntimeError('broken')\ndef main(ide): pass\n"
                                             << "RuntimeError: broken (bad.py, line 1)";
        // sys.exit() raises SystemExit, which is not an Exception in Python. It has to be caught
        // as well, or an extension could end the whole program.
        QTest::newRow("exits in main") << "import sys\ndef main(ide):\n    sys.exit(3)\n" << "SystemExit: 3";
        QTest::newRow("wrong argument") << "def main(ide):\n    ide.add_page(3)\n" << "TypeError: add_page(): incompatible function arguments";
        QTest::newRow("callback not callable") << "def main(ide):\n    ide.add_page('x').add_button('b', 3)\n"
                                              << "TypeError: the callback must be callable";
        QTest::newRow("no tab to go to") << "def main(ide):\n    ide.go_to_line(2)\n"
                                        << "RuntimeError: no editor tab is current";
        QTest::newRow("missing file") << "def main(ide):\n    ide.open_file('/no/such/file.py')\n"
                                     << "FileNotFoundError: no such file: /no/such/file.py";
        QTest::newRow("negative delay") << "def main(ide):\n    ide.call_later(-1, print)\n" << "ValueError";
        // The list has one entry, so 0 is its only valid position and 5 must raise instead of
        // being ignored.
        QTest::newRow("bad list index") << "def main(ide):\n    ide.add_page('x').add_list(['a']).current = 5\n"
                                       << "IndexError";
    }
    void failures_are_reported()
    {
        QFETCH(QString, code);
        QFETCH(QString, reason);
        user("bad.py", code.toUtf8());
        // Loaded next to the bad one: its page has to appear in each row, so a failure does not
        // keep the other extensions from running.
        user("good.py", page_extension("Good"));
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QVERIFY(page_titles(window).contains("Good"));
        QCOMPARE(window.controls().exit_code->text(), QString("Extension failed: bad"));
        QListWidgetItem* bad = item(window, "bad");
        QVERIFY(bad);
        // Just the beginning is compared, since several rows give no more than the kind of error
        // or the first words of it.
        QVERIFY2(bad->toolTip().startsWith("Failed: " + reason), qPrintable(bad->toolTip()));
        QVERIFY(!bad->icon().isNull());
        QCOMPARE(item(window, "good")->toolTip(), QString());
    }

    void runaway_code_is_stopped_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("place");
        QTest::newRow("loop in main") << "def main(ide):\n    ide.add_page('Spin')\n    while True:\n        pass\n"
                                      << "spin.py, line 3";
        // The time is spent waiting, not computing, so the limit has to count real time and not
        // processor time.
        QTest::newRow("sleep in main") << "import time\ndef main(ide):\n    time.sleep(60)\n" << "spin.py, line 3";
        QTest::newRow("loop while loading") << "while True:\n    pass\ndef main(ide): pass\n" << "spin.py, line 1";
        // The stop must get past "except Exception"; otherwise the outer loop would swallow it and
        // carry on.
        QTest::newRow("catches Exception") << "def main(ide):\n    while True:\n        try:\n"
                                              "            while True: pass\n        except Exception:\n            pass\n"
                                           << "spin.py, line 4";
        // The wait happens inside the C library, where no Python code runs, so a check made
        // between Python instructions would not be reached for 60 seconds.
        QTest::newRow("blocked in C") << "import ctypes\ndef main(ide):\n    ctypes.CDLL(None).sleep(60)\n"
                                      << "spin.py, line 3";
    }
    void runaway_code_is_stopped()
    {
        QFETCH(QString, code);
        QFETCH(QString, place);
        // Short enough for a quick test, long enough for good.py to load and run within it.
        tavri::ext::set_time_limit_ms(300);
        user("spin.py", code.toUtf8());
        user("good.py", page_extension("Good"));
        QElapsedTimer clock;
        clock.start();
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        // Five seconds leave room for a slow machine but are far below the 60 seconds of the
        // sleeping rows, so passing means the code was really interrupted.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(page_titles(window).contains("Good"));
        QCOMPARE(window.controls().exit_code->text(), QString("Extension failed: spin"));
        QCOMPARE(item(window, "spin")->toolTip(),
                 "Failed: TimeLimitExceeded: it held the window for more than 300 ms (" + place + ")");
        // Switched off for the rest of the run: its page no longer takes input.
        for (auto page : window.findChildren<ExtensionPage*>())
            QCOMPARE(page->isEnabled(), page->extension != "spin");
        // Python carries on: a later call is not hit by what stopped the runaway one.
        QTest::qWait(400);
        auto host = window.findChild<ExtensionHost*>();
        // guard() runs the function on behalf of the named extension and returns true when it
        // raised nothing. The wait before it is longer than the limit, so a stop still pending
        // would hit this harmless sum.
        QVERIFY(host->guard("good", [] { py::exec("total = sum(range(1000))"); }));
        QVERIFY(!host->failures.contains("good"));
    }

    void a_runaway_callback_is_stopped_and_not_called_again()
    {
        tavri::ext::set_time_limit_ms(300);
        user("spin.py", "calls = []\n"
                        "def main(ide):\n"
                        "    page = ide.add_page('Spin')\n"
                        "    def spin():\n"
                        "        calls.append('spin')\n"
                        "        while True:\n"
                        "            pass\n"
                        "    page.add_button('Spin', spin)\n"
                        "    ide.on_tab_changed(lambda path: calls.append('changed'))\n");
        user("good.py", "calls = []\n"
                        "def main(ide):\n"
                        "    ide.add_page('Good').add_button('Go', lambda: calls.append('go'))\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        // Finds the button through the page's extension name and not through the panel's order;
        // null if the extension has no page.
        auto button = [&](const QString& extension) {
            for (auto page : window.findChildren<ExtensionPage*>())
                if (page->extension == extension)
                    return page->findChild<QPushButton*>();
            return static_cast<QPushButton*>(nullptr);
        };
        QElapsedTimer clock;
        clock.start();
        // The click returns once the limit has stopped the loop. The function never ends by
        // itself, so without the limit the test would hang here.
        button("spin")->click();
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(window.controls().exit_code->text(), QString("Extension failed: spin"));
        QVERIFY(item(window, "spin")->toolTip().startsWith("Failed: TimeLimitExceeded"));
        // Here the failure comes from a callback after a start without trouble, and it must
        // disable the page just as a failure in main does.
        QVERIFY(!button("spin")->isEnabled());
        // Not called again: neither by a click nor by an event it subscribed to.
        button("spin")->click();
        QTemporaryDir folder;
        write_file(folder.path() + "/a.txt", "a\n");
        window.add_tab(folder.path() + "/a.txt");
        // A single "spin" covers both cases: a second click would have added another, and the
        // opened tab would have added "changed".
        QCOMPARE(py::module_::import("spin").attr("calls").cast<std::vector<std::string>>(),
                 std::vector<std::string>{"spin"});
        // The other extension has to keep working after the stop, its callbacks included.
        button("good")->click();
        QCOMPARE(py::module_::import("good").attr("calls").cast<std::vector<std::string>>(),
                 std::vector<std::string>{"go"});
        QVERIFY(!window.findChild<ExtensionHost*>()->failures.contains("good"));
    }

    void waiting_for_the_user_is_not_the_extensions_time()
    {
        tavri::ext::set_time_limit_ms(300);
        QTemporaryDir folder;
        // The ending .hl is what makes open_file() show the highlight maker in place of an editor
        // tab.
        const QString rules = folder.path() + "/mine.hl";
        write_file(rules, "");
        // After the dialog, 0.1 s of its own work: well within its time, had its clock stood still.
        user("opener.py", QStringLiteral("import time\n"
                                         "def main(ide):\n"
                                         "    ide.open_file(%1)\n"
                                         "    end = time.monotonic() + 0.1\n"
                                         "    while time.monotonic() < end:\n"
                                         "        pass\n"
                                         "    ide.add_page('Opened')\n")
                              .arg("'" + rules + "'")
                              .toUtf8());
        load();
        // The rule file opens the highlight maker, which waits for the user longer than the limit.
        ModalScript script({[](QWidget* modal) {
            // 700 ms in the dialog is more than twice the limit of 300 ms. If that time counted,
            // main would be stopped right after open_file() returned.
            QTest::qWait(700);
            modal->close();
        }});
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        // The page is added in the last line of main, so its title shows that main ran to its end.
        QCOMPARE(page_titles(window), QStringList{"Opened"});
    }

    void records_are_read_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("skipped");
        // With no "running" line it is unknown which one did the harm, so the user's extensions
        // are skipped and the built-in one is not.
        QTest::newRow("user extensions that ran") << "user crasher\nbuiltin outline\nuser other\n"
                                                  << QStringList({"crasher", "other"});
        // A "running" line names the one that was at work when the start ended, and then a
        // built-in extension is skipped too.
        QTest::newRow("a built-in one hung") << "builtin outline\nrunning outline\n" << QStringList{"outline"};
        QTest::newRow("ended in the program") << "builtin outline\n" << QStringList();
        QTest::newRow("not a record") << "garbage\n" << QStringList();
    }
    void records_are_read()
    {
        QFETCH(QString, lines);
        QFETCH(QStringList, skipped);
        const qint64 pid = ended_pid();
        // The usual rows get the two header lines a real record starts with. The garbage row goes
        // in bare, so it fails to parse and must skip nothing.
        leave_record(pid, lines.startsWith("garbage") ? lines : QString("pid %1\nstarted 1\n").arg(pid) + lines);
        QCOMPARE(tavri::ext::start_record::begin_record(tavri::CONFIG_PATH()), skipped);
        // The old record is gone; this start's own is there until the window is up.
        QCOMPARE(records(), QStringList{"extension-start-" + QString::number(QCoreApplication::applicationPid())});
        tavri::ext::start_record::finish();
        QCOMPARE(records(), QStringList());
    }

    void a_running_starts_record_is_left_alone()
    {
        // A harmless process plays another instance that is still starting: it has a live process
        // id for as long as the test needs it.
        QProcess other;
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        const qint64 pid = other.processId();
        leave_record(pid, QString("pid %1\nstarted \nuser busy\nrunning busy\n").arg(pid));
        QCOMPARE(tavri::ext::start_record::begin_record(tavri::CONFIG_PATH()), QStringList());
        // Two records: the other start's, left in place, and the one begin_record() just made for
        // this process.
        QCOMPARE(records().size(), 2);
        tavri::ext::start_record::finish();
        other.kill();
        // Waiting also collects the ended process; until then the system would still list its id,
        // and the record would look like that of a live start.
        other.waitForFinished();
        // Once it has ended, its record counts as a failed start's.
        QCOMPARE(tavri::ext::start_record::begin_record(tavri::CONFIG_PATH()), QStringList{"busy"});
        // The failed start's record was removed when it was read, so what remains is this
        // process's own.
        QCOMPARE(records().size(), 1);
    }

    void a_start_after_a_failed_one_skips_what_it_ran()
    {
        // The top-level code creates a file in the home folder, so the test can tell whether the
        // extension was loaded at all, not just whether its main ran.
        user("crasher.py", "import os\n"
                           "open(os.path.join(os.environ['HOME'], 'crasher-loaded'), 'w').close()\n"
                           "def main(ide):\n    ide.add_page('Crasher')\n");
        user("good.py", page_extension("Good"));
        const qint64 pid = ended_pid();
        leave_record(pid, QString("pid %1\nstarted 1\nuser crasher\nrunning crasher\n").arg(pid));
        // Has to come before load(), which leaves out the extensions found here.
        const QStringList skipped = tavri::ext::start_record::begin_record(tavri::CONFIG_PATH());
        QCOMPARE(skipped.join(","), QString("crasher"));
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("HOME") + "/crasher-loaded"));
        QCOMPARE(page_titles(window), QStringList{"Good"});
        QCOMPARE(window.controls().exit_code->text(), QString("Extensions skipped: crasher"));
        // Skipping is for this start alone: the stored choice is untouched and the box stays
        // checked until the user decides.
        QCOMPARE(item(window, "crasher")->checkState(), Qt::Checked);
        QCOMPARE(item(window, "crasher")->toolTip(), tavri::ext::skipped_after_failed_start());
        auto host = window.findChild<ExtensionHost*>();
        ModalScript script({click("Switch off")});
        // The offer is a separate call, made after the window is up. Its button stores 0 for the
        // skipped extensions and leaves good at 1.
        host->offer_to_switch_off();
        QCOMPARE(script.seen.size(), 1);
        QVERIFY2(script.seen[0].contains("skipped at this start:\n\ncrasher\n"), qPrintable(script.seen[0]));
        QCOMPARE(tavri::read_int(*tavri::open_group("Extensions"), "crasher"), 0);
        QCOMPARE(item(window, "crasher")->checkState(), Qt::Unchecked);
        QCOMPARE(tavri::read_int(*tavri::open_group("Extensions"), "good"), 1);
        // Nothing more to offer once they are off.
        ModalScript none;
        host->offer_to_switch_off();
        QCOMPARE(none.seen, QStringList());
    }

    void the_record_names_what_runs()
    {
        // The extension reads the record of the running process twice, while being loaded and from
        // main, so the test sees what a crash at either moment would leave behind.
        user("probe.py", "import os\n"
                         "seen = []\n"
                         "def record():\n"
                         "    with open(os.path.join(os.environ['HOME'], '.Tavri', 'extension-start-%d' % os.getpid())) as f:\n"
                         "        return f.read()\n"
                         "seen.append(record())\n"
                         "def main(ide):\n"
                         "    seen.append(record())\n");
        // Starts the record by hand, because load() in these tests does not open one itself.
        tavri::ext::start_record::begin_record(tavri::CONFIG_PATH());
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        const auto seen = py::module_::import("probe").attr("seen").cast<std::vector<std::string>>();
        QCOMPARE(seen.size(), std::size_t(2));
        // A shorter record than the one before is padded with line ends, which reading skips.
        auto record_of = [](const QByteArray& text) {
            qint64 pid = 0;
            QString started;
            tavri::ext::start_record::Record record;
            const bool read = tavri::ext::start_record::parse(text, &pid, &started, &record);
            return QStringList{read && pid == QCoreApplication::applicationPid() ? "read" : "unread",
                               record.user.join(','), record.running};
        };
        for (const std::string& text : seen)
            QCOMPARE(record_of(QByteArray::fromStdString(text)), (QStringList{"read", "probe", "probe"}));
        const QString path = tavri::ext::start_record::record_path();
        // After the start nothing is running, but probe stays among those that ran until finish()
        // removes the file. If the program ended between the two, the next start would still know
        // whom to skip.
        QCOMPARE(record_of(read_file(path)), (QStringList{"read", "probe", ""}));
        tavri::ext::start_record::finish();
        QVERIFY(!QFileInfo::exists(path));
    }

    void no_extensions_lists_them_without_running_any()
    {
        // Leaves a file in the home folder if it is ever loaded, the same proof as in the test of
        // skipped extensions.
        user("mine.py", "import os\n"
                        "open(os.path.join(os.environ['HOME'], 'mine-loaded'), 'w').close()\n"
                        "def main(ide): pass\n");
        tavri::open_group("Extensions")->setValue("mine", 0);
        // The option is found among other arguments, such as the file to open.
        auto started = tavri::ext::load_extensions_at_start({"--no-extensions", "a.py"});
        // No extension runs, so there is nothing a later start would have to be told and no record
        // is opened.
        QVERIFY(tavri::ext::start_record::record_path().isEmpty());
        QVERIFY(names().contains("mine"));
        IdeWindow window(ExtensionHost::start_extensions);
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("HOME") + "/mine-loaded"));
        QCOMPARE(window.extension_panel()->count(), 0);
        QCOMPARE(window.controls().exit_code->text(), QString("Extensions not loaded at this start"));
        QCOMPARE(item(window, "mine")->toolTip(), QString("Not loaded: Tavri was started with --no-extensions"));
        // The style's information icon, taken without the icon theme's look-up where there is none.
        const QIcon information = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        // Icons cannot be compared directly, so their pictures are, at the two sizes given here.
        for (int size : {16, 32})
            QCOMPARE(item(window, "mine")->icon().pixmap(size).toImage(), information.pixmap(size).toImage());
        // The list still switches them, for the next start.
        QCOMPARE(item(window, "mine")->checkState(), Qt::Unchecked);
        ModalScript script({click(en("later_btn"))});
        item(window, "mine")->setCheckState(Qt::Checked);
        // Extensions not run at this start can still be switched, and the choice is stored as
        // usual.
        window.extension_list()->extension_enable(item(window, "mine"));
        QCOMPARE(tavri::read_int(*tavri::open_group(QStringLiteral("Extensions")), "mine"), 1);
    }

    void names_that_are_taken_data()
    {
        QTest::addColumn<QString>("name");
        // This module is a file of the standard library, while sys is compiled into the
        // interpreter and has no file, so the two need different ways of being recognised.
        QTest::newRow("standard module") << "json";
        QTest::newRow("built-in module") << "sys";
        QTest::newRow("the program's module") << "tavri";
    }
    void names_that_are_taken()
    {
        QFETCH(QString, name);
        // Importing by this name would return the existing module, or put the extension in its
        // place for the rest of the program, so the file must be refused.
        user(name + ".py", "def main(ide):\n    ide.add_page('clash')\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.extension_panel()->count(), 0);
        QCOMPARE(window.controls().exit_code->text(), "Extension failed: " + name);
        QVERIFY(item(window, name)->toolTip().contains("module the program or Python provides"));
        // The real module is untouched.
        QVERIFY(py::module_::import(name.toUtf8().constData()).attr("__name__").cast<std::string>() == name.toStdString());
        // dumps exists in the real json module but not in the test's file, which settles which of
        // the two was imported.
        if (name == "json")
            QVERIFY(py::hasattr(py::module_::import("json"), "dumps"));
    }

    void a_raising_callback_is_reported()
    {
        user("clicky.py", "count = []\n"
                          "def main(ide):\n"
                          "    page = ide.add_page('Clicky')\n"
                          "    def boom():\n"
                          "        count.append(1)\n"
                          "        raise KeyError('nope')\n"
                          "    page.add_button('Go', boom)\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        auto button = window.extension_panel()->widget(0)->findChild<QPushButton*>();
        QVERIFY(button);
        // Two clicks, and count holds two entries: a callback that raises is reported but stays in
        // use, unlike one that ran over its time.
        button->click();
        button->click();
        QCOMPARE(window.controls().exit_code->text(), QString("Extension failed: clicky"));
        QVERIFY2(item(window, "clicky")->toolTip().startsWith("Failed: KeyError: 'nope' (clicky.py, line 6)"),
                 qPrintable(item(window, "clicky")->toolTip()));
        QCOMPARE(py::len(py::module_::import("clicky").attr("count")), 2);
    }

    void a_callback_that_changes_its_own_widget()
    {
        // changed() sets the text of the view that called it. If that change called it again,
        // calls would hold "ABC" as well, or the calls would go on without end.
        user("echo.py", "calls = []\n"
                        "def main(ide):\n"
                        "    page = ide.add_page('Echo')\n"
                        "    def changed():\n"
                        "        calls.append(view.text)\n"
                        "        view.text = view.text.upper()\n"
                        "    view = page.add_text('', False, changed)\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        auto view = window.extension_panel()->widget(0)->findChild<QPlainTextEdit*>();
        // insertPlainText() changes the text in one step, so one call with "abc" is expected and
        // not three.
        view->insertPlainText("abc");
        QCOMPARE(view->toPlainText(), QString("ABC"));
        QCOMPARE(py::module_::import("echo").attr("calls").cast<std::vector<std::string>>(),
                 std::vector<std::string>{"abc"});
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void select_language_reaches_pages()
    {
        // The callback is assigned to the page after main has added it, so the first call with
        // "en" must come after main returns. The page "Plain" sets none and has to be passed over
        // quietly.
        user("lang.py", "seen = []\n"
                        "def main(ide):\n"
                        "    page = ide.add_page('Lang')\n"
                        "    label = page.add_label('')\n"
                        "    def relabel(code):\n"
                        "        seen.append(code)\n"
                        "        label.text = code\n"
                        "        page.title = 'Lang-' + code\n"
                        "    page.select_language = relabel\n"
                        "    ide.add_page('Plain')\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        auto seen = [] { return py::module_::import("lang").attr("seen").cast<std::vector<std::string>>(); };
        QCOMPARE(seen(), std::vector<std::string>{"en"});
        window.select_language("de");
        QCOMPARE(seen(), (std::vector<std::string>{"en", "de"}));
        QCOMPARE(labels(window.extension_panel()->widget(0)), QStringList{"de"});
        // The title is changed from Python, and the tab of the panel has to follow.
        QCOMPARE(page_titles(window), QStringList({"Lang-de", "Plain"}));
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void the_window_calls()
    {
        QTemporaryDir folder;
        const QString a = folder.path() + "/a.py";
        const QString b = folder.path() + "/b.txt";
        write_file(a, "one\ntwo\nthree\n");
        write_file(b, "bee\n");
        user("probe.py", "events = []\n"
                         "ide_ref = []\n"
                         "def main(ide):\n"
                         "    ide_ref.append(ide)\n"
                         "    ide.on_tab_opened(lambda f: events.append(('opened', f)))\n"
                         "    ide.on_tab_saved(lambda f: events.append(('saved', f)))\n"
                         "    ide.on_tab_changed(lambda f: events.append(('changed', f)))\n"
                         "    ide.call_later(10, lambda: events.append(('later', ide.name)))\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        py::module_ probe = py::module_::import("probe");
        py::object ide = probe.attr("ide_ref")[py::int_(0)];
        // Returns the events as Python prints them and empties the list, so a check sees what
        // happened since the one before.
        auto events = [&] {
            QStringList out;
            for (auto event : probe.attr("events"))
                out.append(QString::fromStdString(py::str(event).cast<std::string>()));
            probe.attr("events").attr("clear")();
            return out;
        };
        // The delayed call is waited for first, so that it cannot turn up among the tab events
        // below.
        QTRY_COMPARE(py::len(probe.attr("events")), std::size_t(1));
        QCOMPARE(events(), QStringList{"('later', 'probe')"});
        QVERIFY(ide.attr("current_file")().is_none());
        QVERIFY(ide.attr("project_folder")().is_none());
        QCOMPARE(ide.attr("language")().cast<std::string>(), std::string("en"));
        QCOMPARE(ide.attr("config_folder")().cast<std::string>(), tavri::CONFIG_PATH().toStdString());

        ide.attr("open_file")(a.toStdString());
        // The tab becomes the current one before it is reported as opened, so "changed" comes
        // ahead of "opened".
        QCOMPARE(events(), QStringList({QString("('changed', '%1')").arg(a), QString("('opened', '%1')").arg(a)}));
        QCOMPARE(ide.attr("current_file")().cast<std::string>(), a.toStdString());
        QCOMPARE(ide.attr("current_text")().cast<std::string>(), std::string("one\ntwo\nthree\n"));
        ide.attr("go_to_line")(2);
        QCOMPARE(window.current_editor()->textCursor().blockNumber(), 1);
        // go_to_line() left the cursor at the start of the line, so "two" becomes "new two".
        ide.attr("insert_text")("new ");
        QCOMPARE(window.current_editor()->toPlainText(), QString("one\nnew two\nthree\n"));
        window.save_file();
        QCOMPARE(events(), QStringList{QString("('saved', '%1')").arg(a)});
        QCOMPARE(read_file(a), QByteArray("one\nnew two\nthree\n"));

        window.add_tab(b);
        // Going back to the first tab gives "changed" without "opened", since that file was open
        // already.
        window.tabs()->setCurrentIndex(0);
        QCOMPARE(events(), QStringList({QString("('changed', '%1')").arg(b), QString("('opened', '%1')").arg(b),
                                        QString("('changed', '%1')").arg(a)}));
        QCOMPARE(ide.attr("open_files")().cast<std::vector<std::string>>(),
                 (std::vector<std::string>{a.toStdString(), b.toStdString()}));
        ide.attr("status")("all good");
        QCOMPARE(window.controls().exit_code->text(), QString("all good"));
        try {
            // The file has far fewer lines. The ValueError travels through Python and arrives here
            // as error_already_set, the C++ form pybind11 gives it.
            ide.attr("go_to_line")(99);
            QFAIL("no exception");
        } catch (py::error_already_set& error) {
            QVERIFY(error.matches(PyExc_ValueError));
        }
        // A failure raised by the program itself, with no Python frame, is still described.
        auto host = window.findChild<ExtensionHost*>();
        QVERIFY(host);
        QVERIFY(!host->guard("probe", [&] { ide.attr("go_to_line")(0); }));
        QCOMPARE(host->failures.value("probe"), QString("ValueError: the current file has no line 0"));
        QCOMPARE(window.controls().exit_code->text(), QString("Extension failed: probe"));
    }

    void other_threads_are_refused()
    {
        // The main thread sits in join() meanwhile, so the refusal has to come at once: handing
        // the call to the main thread and waiting for it would block both for good.
        user("threaded.py", "import threading\n"
                            "refused = []\n"
                            "def main(ide):\n"
                            "    def work():\n"
                            "        try:\n"
                            "            ide.status('from a thread')\n"
                            "        except RuntimeError as error:\n"
                            "            refused.append(str(error))\n"
                            "    thread = threading.Thread(target=work)\n"
                            "    thread.start()\n"
                            "    thread.join()\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        QCOMPARE(py::module_::import("threaded").attr("refused").cast<std::vector<std::string>>(),
                 std::vector<std::string>{"tavri may only be used on the program's main thread"});
    }

    void handles_outlive_the_window()
    {
        user("keeper.py", "kept = {}\n"
                          "def main(ide):\n"
                          "    kept['ide'] = ide\n"
                          "    kept['page'] = ide.add_page('Keep')\n"
                          "    kept['label'] = kept['page'].add_label('x')\n"
                          "    ide.call_later(50, lambda: kept.setdefault('late', 1))\n");
        load();
        // Lives outside the block, so the Python handles are still held when the window and its
        // widgets are gone.
        py::dict kept;
        {
            IdeWindow window(ExtensionHost::start_extensions);
            kept = py::module_::import("keeper").attr("kept");
            QCOMPARE(kept["label"].attr("text").cast<std::string>(), std::string("x"));
        }
        // The delayed call was due 50 ms after the start. Waiting 100 ms shows that it was dropped
        // with the window, not just late.
        QTest::qWait(100);
        QVERIFY(!kept.contains("late"));
        // True for a RuntimeError alone; another Python error, or none, gives false. A handle to a
        // deleted widget must raise, as touching the widget would crash the program.
        auto raises = [](const std::function<void()>& call) {
            try {
                call();
            } catch (py::error_already_set& error) {
                return error.matches(PyExc_RuntimeError);
            }
            return false;
        };
        QVERIFY(raises([&] { kept["label"].attr("text") = "y"; }));
        QVERIFY(raises([&] { kept["page"].attr("add_label")("z"); }));
        QVERIFY(raises([&] { kept["ide"].attr("status")("z"); }));
    }

    void the_outline_waits_for_a_large_file_and_passes_over_a_huge_one()
    {
        tavri::ext::load_extensions(tavri::resource_path("extensions"), user_);
        QTemporaryDir folder;
        const QString medium = folder.path() + "/medium.py";
        const QString huge = folder.path() + "/huge.py";
        QByteArray code;
        // Twice the limit for loading at once, so the tab is still loading when add_tab() returns
        // and the outline has to wait for the whole text.
        for (int n = 0; code.size() < 2 * EditorTab::SYNC_LOAD_LIMIT; ++n)
            code += "def f" + QByteArray::number(n) + "():\n    pass\n";
        write_file(medium, code);
        // 2.1 million characters of a single comment: the outline has to give up because of the
        // size, as there is nothing else wrong with the text.
        write_file(huge, QByteArray(2'100'000, '#'));
        IdeWindow window(ExtensionHost::start_extensions);
        QWidget* outline = outline_page(window);
        QVERIFY(outline);
        auto list = outline->findChild<QListWidget*>();
        window.add_tab(medium);
        QVERIFY(window.current_editor()->is_loading());
        // More than 1000 entries can come only from the loaded text; the long limit allows for
        // slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(list->count() > 1000, 20000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("def f0"));
        window.add_tab(huge);
        QTRY_VERIFY_WITH_TIMEOUT(labels(outline) == QStringList{"Too large for an outline"}, 20000);
        QCOMPARE(list->count(), 0);
    }

    void the_outline_follows_the_current_tab()
    {
        tavri::ext::load_extensions(tavri::resource_path("extensions"), user_);
        QStringList found = names();
        // Sorted because the order of the bundled extensions is not what this test is about.
        found.sort();
        QCOMPARE(found, QStringList({"outline", "scratchpad"}));
        QTemporaryDir folder;
        const QString a = folder.path() + "/a.py";
        const QString b = folder.path() + "/b.py";
        const QString c = folder.path() + "/c.txt";
        write_file(a, "import os\n\nclass Shape:\n    def area(self):\n        pass\n\nasync def fetch():\n    pass\n");
        // Does not parse: the outline still finds the definitions.
        write_file(b, "def broken(:\n    pass\ndef later():\n    pass\n");
        write_file(c, "def not_python(): pass\n");
        IdeWindow window(ExtensionHost::start_extensions);
        QWidget* outline = outline_page(window);
        QVERIFY(outline);
        auto list = outline->findChild<QListWidget*>();
        auto items = [list] {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts.append(list->item(i)->text());
            return texts;
        };
        QCOMPARE(items(), QStringList());
        QCOMPARE(labels(outline), QStringList{"No Python file"});

        window.add_tab(a);
        QCOMPARE(items(), QStringList({"class Shape", "    def area", "async fetch"}));
        QCOMPARE(labels(outline), QStringList{"a.py"});
        Q_EMIT list->itemClicked(list->item(1));
        // The second entry is "def area" on the fourth line of a.py, which is block 3.
        QCOMPARE(window.current_editor()->textCursor().blockNumber(), 3);

        window.add_tab(b);
        QCOMPARE(items(), QStringList({"def broken", "def later"}));
        // c.txt contains a line that looks like a definition, but the outline lists Python files
        // alone and must empty itself.
        window.add_tab(c);
        QCOMPARE(items(), QStringList());
        window.tabs()->setCurrentIndex(0);
        QCOMPARE(items(), QStringList({"class Shape", "    def area", "async fetch"}));

        // Saved: refreshed from the new text.
        window.current_editor()->setPlainText("def only():\n    pass\n");
        // setPlainText() by itself is not checked here; the save is what has to bring the new
        // outline straight away, without waiting for a pause in typing.
        window.save_file();
        QCOMPARE(items(), QStringList{"def only"});

        window.select_language("de");
        // The bundled outline changes its title with the language, so from here on outline_page()
        // would no longer find it.
        QVERIFY(page_titles(window).contains("Gliederung"));
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void the_outline_follows_typing()
    {
        tavri::ext::load_extensions(tavri::resource_path("extensions"), user_);
        QTemporaryDir folder;
        const QString a = folder.path() + "/a.py";
        write_file(a, "def first():\n    pass\n");
        IdeWindow window(ExtensionHost::start_extensions);
        auto list = outline_page(window)->findChild<QListWidget*>();
        window.add_tab(a);
        QCOMPARE(list->count(), 1);
        QTextCursor cursor = window.current_editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText("def second():\n    pass\n");
        // Not at every key: once typing pauses, without a save.
        QCOMPARE(list->count(), 1);
        // Waits for the pause after the last edit; the file on disk still has one function, so the
        // second entry must come from the editor's text.
        QTRY_COMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QString("def second"));
        QVERIFY(window.current_editor()->is_unsaved());
    }

    void edits_are_told_when_typing_pauses_and_while_it_goes_on()
    {
        // The time is stored with each path, so a failing run can be looked into; the checks use
        // the number of entries and the first path.
        user("edits.py", "import time\n"
                         "seen = []\n"
                         "def main(ide):\n"
                         "    ide.on_tab_edited(lambda path: seen.append((path, time.monotonic())))\n");
        load();
        QTemporaryDir folder;
        const QString a = folder.path() + "/a.txt";
        write_file(a, "");
        IdeWindow window(ExtensionHost::start_extensions);
        window.add_tab(a);
        auto seen = [] { return py::len(py::module_::import("edits").attr("seen")); };
        QElapsedTimer typing;
        typing.start();
        // A key every 100 ms for 2.5 s: never a pause, yet the edits are told along the way.
        while (typing.elapsed() < 2500) {
            window.current_editor()->insertPlainText("x");
            QTest::qWait(100);
        }
        // None would mean that steady typing holds the report back until it stops; more than
        // three, out of some 25 keys, would mean it comes far too often.
        const std::size_t while_typing = seen();
        QVERIFY2(while_typing >= 1 && while_typing <= 3, qPrintable(QString::number(while_typing)));
        // One more report follows when typing stops, so the last keys are not lost.
        QTRY_COMPARE(seen(), while_typing + 1);
        // Twice the pause without a key: no further report may come when nothing has changed.
        QTest::qWait(ExtensionHost::EDIT_PAUSE_MS * 2);
        QCOMPARE(seen(), while_typing + 1);
        QCOMPARE(py::module_::import("edits").attr("seen")[py::int_(0)][py::int_(0)].cast<std::string>(), a.toStdString());
    }

    void the_panel_opens_at_a_usable_width_data()
    {
        QTest::addColumn<bool>("first_start");
        QTest::addColumn<bool>("later");
        QTest::newRow("first start") << true << false;
        QTest::newRow("hidden at the last exit") << false << false;
        QTest::newRow("page added after the start") << true << true;
    }
    void the_panel_opens_at_a_usable_width()
    {
        QFETCH(bool, first_start);
        QFETCH(bool, later);
        if (!first_start) {
            auto options = tavri::open_group("Options");
            // Widths as stored with the panel hidden: its share, the third number, is 0. Restoring
            // them as they are would open the panel with no width at all.
            tavri::write_int_list(*options, "Splitter", {215, 785, 0});
            options->setValue("Folder", tavri::USER());
            options->setValue("Geometry", "Not init");
        }
        // In the later case the page arrives after the window has laid itself out without a panel,
        // so the width has to be found at that moment.
        user("wide.py", later ? QByteArray("def main(ide):\n    ide.call_later(0, lambda: ide.add_page('Wide'))\n")
                              : page_extension("Wide"));
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        // Widths mean something only once the window is on the screen and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.extension_panel()->isVisible());
        QTRY_VERIFY2(window.extension_panel()->width() >= 150, qPrintable(QString::number(window.extension_panel()->width())));
        // The panel has to take its room without squeezing the editor tabs below a width that can
        // be worked in.
        QVERIFY(window.tabs()->width() >= 300);
    }

    void the_readme_example_runs()
    {
        const QString readme = QString::fromUtf8(read_file(QStringLiteral(TAVRI_FIXTURES "/../../README.md")));
        // Finds the first Python block after the file name in the README. If the name or block
        // went missing, start would be no use, which the check below catches for a missing block.
        const qsizetype start = readme.indexOf("```python\n", readme.indexOf("extensions/todo.py"));
        QVERIFY(start > 0);
        // Skips the opening fence with its line end; the code then runs up to the next fence.
        const qsizetype body = start + QString("```python\n").size();
        user("todo.py", readme.mid(body, readme.indexOf("```", body) - body).toUtf8());
        QTemporaryDir folder;
        const QString file = folder.path() + "/work.py";
        write_file(file, "x = 1\n# TODO one\ny = 2  # TODO two\n");
        load();
        IdeWindow window(ExtensionHost::start_extensions);
        QCOMPARE(page_titles(window), QStringList{"To do"});
        QWidget* page = window.extension_panel()->widget(0);
        auto list = page->findChild<QListWidget*>();
        QCOMPARE(list->count(), 0);
        window.add_tab(file);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QString("3: y = 2  # TODO two"));
        QVERIFY(labels(page).contains("2 found"));
        Q_EMIT list->itemClicked(list->item(1));
        QCOMPARE(window.current_editor()->textCursor().blockNumber(), 2);
        // The click on the list left the cursor at the start of the third line, so the button's
        // text lands in front of "y = 2".
        page->findChild<QPushButton*>()->click();
        QVERIFY(window.current_editor()->toPlainText().contains("# TODO y = 2"));
        // No save and no waiting in between: the example refreshes its list in the same click that
        // inserts the text.
        QCOMPARE(list->item(1)->text(), QString("3: # TODO y = 2  # TODO two"));
        window.select_language("de");
        QCOMPARE(page_titles(window), QStringList{"Aufgaben"});
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
    }

    void the_scratch_pad_keeps_its_text()
    {
        tavri::ext::load_extensions(tavri::resource_path("extensions"), user_);
        const QString file = tavri::config_item("scratchpad.txt");
        // init() does not remove this file, so notes of an earlier test would otherwise be loaded
        // as the first text.
        QFile::remove(file);
        {
            IdeWindow window(ExtensionHost::start_extensions);
            auto pad = window.findChild<ExtensionPage*>(QString(), Qt::FindChildrenRecursively);
            QPlainTextEdit* text = nullptr;
            for (auto page : window.findChildren<ExtensionPage*>())
                if (auto found = page->findChild<QPlainTextEdit*>())
                    text = found;
            Q_UNUSED(pad);
            QVERIFY(text);
            QCOMPARE(text->toPlainText(), QString());
            text->setPlainText(QString::fromUtf8("notes \xc3\xa9"));
            // The text is saved by itself some time after the change, hence the repeated look at
            // the file. The window is destroyed at the end of the block, before the second one
            // reads the file.
            QTRY_COMPARE(read_file(file), QByteArray("notes \xc3\xa9"));
        }
        IdeWindow again(ExtensionHost::start_extensions);
        QPlainTextEdit* text = nullptr;
        for (auto page : again.findChildren<ExtensionPage*>())
            if (auto found = page->findChild<QPlainTextEdit*>())
                text = found;
        QVERIFY(text);
        // The accented letter shows that writing and reading agree on UTF-8.
        QCOMPARE(text->toPlainText(), QString::fromUtf8("notes \xc3\xa9"));
        QCOMPARE(again.controls().exit_code->text(), QString("-"));
    }

    void unreadable_notes_are_left_alone()
    {
        tavri::ext::load_extensions(tavri::resource_path("extensions"), user_);
        const QString file = tavri::config_item("scratchpad.txt");
        // 0xFF cannot occur in UTF-8, so decoding this file is bound to fail.
        write_file(file, "\xff\xfe not utf-8");
        IdeWindow window(ExtensionHost::start_extensions);
        bool noted = false;
        for (auto page : window.findChildren<ExtensionPage*>()) {
            // Without a text field nothing can be typed, and so nothing can be saved over notes
            // that could not be read.
            QVERIFY(!page->findChild<QPlainTextEdit*>());
            for (const QString& label : labels(page))
                noted = noted || label.startsWith("Cannot read " + file);
        }
        QVERIFY(noted);
        QCOMPARE(read_file(file), QByteArray("\xff\xfe not utf-8"));
        // Removed here because init() leaves it, and a later test with the bundled extensions
        // would meet the unreadable notes.
        QFile::remove(file);
    }
};

TAVRI_TEST_MAIN(TestExtensions)
#include "test_extensions.moc"
