// Extensions importing packages from a chosen virtual environment, and running them anew: a real
// environment made by Python's venv module in a temporary folder, with a small package in it.
#include "defaults.h"
#include "extensionenv.h"
#include "extensionloader.h"
#include "extensionsession.h"
#include "extensionssettings.h"
#include "filechooser.h"
#include "idewindow.h"
#include "settings.h"
#include "tavritest.h"
#include "texts.h"

#include <pybind11/embed.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace py = pybind11;
using tavri::test::en;
using tavri::test::write_file;

// The tests share one interpreter and one virtual environment, both made in initTestCase(), since
// neither is cheap to make. What a test changes is undone by init(): the settings, the user's
// extension folder and the environment in use.
class TestExtensionEnv : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Root of the environment, which is the folder a user would choose; site_ is the folder inside
    // it that has to appear on sys.path.
    QString venv_;
    QString site_;
    // Stays empty, so the extensions seen in these tests are those written to user_.
    QString builtin_;
    QString user_;
    // Version of the embedded interpreter, read from sys.version_info. It picks the Python that
    // makes the environment, builds the site-packages paths and fills the %1.%2 in the data rows.
    int major_ = 0;
    int minor_ = 0;

    // Reads the live sys.path at each call, so a test can compare it before and after a change. An
    // entry that is not a string would make the cast throw.
    static QStringList sys_path()
    {
        QStringList entries;
        for (const py::handle entry : py::module_::import("sys").attr("path"))
            entries.append(QString::fromStdString(entry.cast<std::string>()));
        return entries;
    }
    // Writes the setting behind the dialog's back, without the dialog's check; the tests call
    // load() afterwards to have it take effect.
    static void set_environment(const QString& folder)
    {
        tavri::open_group("Settings")->setValue(QLatin1String(tavri::ext::ENVIRONMENT_SETTING), folder);
    }
    static QString stored_environment()
    {
        return tavri::read_text(*tavri::open_group("Settings"), QLatin1String(tavri::ext::ENVIRONMENT_SETTING));
    }
    static QStringList page_titles(IdeWindow& window)
    {
        QStringList titles;
        for (int i = 0; i < window.extension_panel()->count(); ++i)
            titles.append(window.extension_panel()->tabText(i));
        return titles;
    }
    static QStringList labels(IdeWindow& window)
    {
        QStringList texts;
        for (int i = 0; i < window.extension_panel()->count(); ++i)
            for (QLabel* label : window.extension_panel()->widget(i)->findChildren<QLabel*>())
                texts.append(label->text());
        return texts;
    }
    // Reads the extension files as they are at this moment, so a test writes its files and
    // settings first. The mains run later, when a window is built with ExtensionSession::start.
    void load()
    {
        tavri::ext::load_extensions(builtin_, user_);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tavri::ext::start_python());
        const py::tuple version = py::module_::import("sys").attr("version_info");
        major_ = version[0].cast<int>();
        minor_ = version[1].cast<int>();
        // The Python of the same version as the one embedded, so the environment matches it.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python%1.%2").arg(major_).arg(minor_),
                                                              {"/usr/bin", "/usr/local/bin", "/bin"});
        // A skip in initTestCase() skips the tests of the whole class, since hardly one of them
        // makes sense without an environment.
        if (python.isEmpty())
            QSKIP("no Python of the embedded version to make an environment with");
        venv_ = temp_.path() + "/env";
        QProcess process;
        // Leaving pip out makes the environment faster to create and keeps site-packages free of
        // packages the test did not put there.
        process.start(python, {"-m", "venv", "--without-pip", venv_});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // For version 3.11 this gives <venv_>/lib/python3.11/site-packages, the layout venv uses
        // on Linux.
        site_ = QStringLiteral("%1/lib/python%2.%3/site-packages").arg(venv_).arg(major_).arg(minor_);
        QVERIFY(QFileInfo(site_).isDir());
        // A folder with an __init__.py in site-packages can be imported as it is, so nothing has
        // to be installed.
        write_file(site_ + "/tinypkg/__init__.py", "VALUE = 'from the environment'\n");
        builtin_ = tavri::test::make_folder(temp_.path(), "builtin");
        user_ = tavri::config_item("extensions");
    }
    void init()
    {
        for (const char* group : {"Settings", "Options", "Extensions", "Last"})
            tavri::open_group(group)->clear();
        QDir(user_).removeRecursively();
        // Clearing the setting does not touch the running interpreter, so the environment of the
        // previous test is taken off its import path here.
        tavri::ext::use_environment({}, "en");
    }

    // What is no usable environment is named as such, and the one that is gives its packages.
    void checks_the_folder_data()
    {
        QTest::addColumn<QString>("cfg");
        QTest::addColumn<bool>("site");
        QTest::addColumn<QString>("error");
        // A null cfg stands for no file at all. The site-packages folder is there in this row, so
        // the missing file is the one thing that can be refused.
        QTest::newRow("no pyvenv.cfg") << QString() << true << "not_venv";
        QTest::newRow("other version") << "home = /usr/bin\nversion = 2.7.18\n" << true << "venv_version";
        QTest::newRow("no version") << "home = /usr/bin\n" << true << "venv_version";
        QTest::newRow("no site-packages") << "version = %1.%2.0\n" << false << "venv_no_site";
        // Some tools write version_info in place of version; with 3.11 the line reads
        // "version_info = 3.11.1.final.0", and its first two numbers must be enough for a match.
        QTest::newRow("version_info form") << "version_info = %1.%2.1.final.0\n" << true << "";
        QTest::newRow("usable") << "home = /usr/bin\nversion = %1.%2.3\n" << true << "";
    }
    void checks_the_folder()
    {
        QFETCH(QString, cfg);
        QFETCH(bool, site);
        QFETCH(QString, error);
        QTemporaryDir folder;
        // isNull() and not isEmpty(), as an empty cfg would still mean writing a file. The version
        // is filled in just for rows holding a %, because arg() on a string without a marker would
        // warn.
        if (!cfg.isNull())
            write_file(folder.path() + "/pyvenv.cfg",
                       (cfg.contains('%') ? cfg.arg(major_).arg(minor_) : cfg).toUtf8());
        const QString packages = QStringLiteral("%1/lib/python%2.%3/site-packages").arg(folder.path()).arg(major_).arg(minor_);
        if (site)
            QVERIFY(QDir().mkpath(packages));
        const auto check = tavri::ext::check_environment(folder.path(), major_, minor_, "en");
        if (error.isEmpty()) {
            QCOMPARE(check.error, QString());
            QCOMPARE(check.site_packages, packages);
        } else {
            QVERIFY(check.site_packages.isEmpty());
            // The message has the folder or version filled in, so the comparison stops at the
            // first % of the text's template.
            QVERIFY2(check.error.startsWith(en(error.toLatin1()).section('%', 0, 0)), qPrintable(check.error));
        }
    }

    // Only the chosen environment's packages join the import path, after the extensions' own
    // folder; none of the machine's other package folders is there, before or after.
    void only_the_environment_is_importable()
    {
        write_file(user_ + "/uses.py",
                   "import tinypkg\n"
                   "def main(ide):\n    ide.add_page('Uses').add_label(tinypkg.VALUE)\n");
        load();
        {
            // Without an environment "import tinypkg" fails, and an extension whose import is
            // missing gets no page.
            IdeWindow window(ExtensionSession::start);
            QVERIFY(page_titles(window).isEmpty());
        }
        set_environment(venv_);
        load();
        QCOMPARE(tavri::ext::environment_error(), QString());
        const QStringList path = sys_path();
        // The filter catches both site-packages and Debian's dist-packages, so a count of one
        // shows that no system folder slipped in.
        QCOMPARE(path.filter("-packages").size(), 1);
        QCOMPARE(path.filter("-packages").first(), site_);
        // Python takes the first match on sys.path, so a module in the extension folder wins over
        // a package of the same name in the environment.
        QVERIFY(path.indexOf(user_) < path.indexOf(site_));
        IdeWindow window(ExtensionSession::start);
        QCOMPARE(page_titles(window), QStringList{"Uses"});
        QVERIFY(labels(window).contains("from the environment"));
    }

    // A stored environment that is gone is reported at start, and nothing of it stays on the path.
    void a_vanished_environment_is_reported()
    {
        set_environment(temp_.path() + "/gone");
        load();
        QVERIFY(tavri::ext::environment_error().contains(temp_.path() + "/gone"));
        QVERIFY(sys_path().filter("-packages").isEmpty());
        IdeWindow window(ExtensionSession::start);
        // The reason is shown twice: in the main window's status text and beside the field in the
        // extensions dialog.
        QVERIFY(window.controls().exit_code->text().contains(temp_.path() + "/gone"));
        QVERIFY(!window.extension_list()->environment_error->isHidden());
    }

    // The dialog's field: a folder that is no environment is refused with its reason and changes
    // nothing; a real one is stored and importable at once; clearing takes it away.
    void the_dialog_checks_before_storing()
    {
        load();
        IdeWindow window(ExtensionSession::start);
        ExtensionsSettings* dialog = window.extension_list();
        dialog->environment->setText(venv_);
        // setText() alone commits nothing; pressing Return is what has the dialog check and store
        // the folder.
        QTest::keyClick(dialog->environment, Qt::Key_Return);
        QCOMPARE(stored_environment(), venv_);
        QVERIFY(dialog->environment_error->isHidden());
        QVERIFY(sys_path().contains(site_));

        // This folder exists but has no pyvenv.cfg, so it is refused as "not_venv" and the field
        // goes back to the last folder that was accepted.
        dialog->environment->setText(temp_.path());
        QTest::keyClick(dialog->environment, Qt::Key_Return);
        QCOMPARE(stored_environment(), venv_);
        QCOMPARE(dialog->environment->text(), venv_);
        QVERIFY(!dialog->environment_error->isHidden());
        QCOMPARE(dialog->environment_error->text(), en("not_venv").arg(temp_.path()));
        QVERIFY(sys_path().contains(site_));

        dialog->clear_environment_btn->click();
        QCOMPARE(stored_environment(), QString());
        QCOMPARE(dialog->environment->text(), QString());
        QVERIFY(sys_path().filter("-packages").isEmpty());

        // Choose takes the folder the folder dialog gives; a cancelled dialog changes nothing.
        QString answer = venv_;
        // The lambda holds answer by reference, so clearing it later turns the same function into
        // a cancelled dialog. Asking in a mode other than Folder also looks cancelled, which would
        // fail the checks below.
        FileChooser::set_function([&](QWidget*, FileChooser::Mode mode, const QString&, const QString&) {
            return mode == FileChooser::Mode::Folder ? answer : QString();
        });
        dialog->choose_environment_btn->click();
        QCOMPARE(stored_environment(), venv_);
        QCOMPARE(dialog->environment->text(), venv_);
        QVERIFY(sys_path().contains(site_));
        answer.clear();
        dialog->choose_environment_btn->click();
        // The function refers to the local answer, so it is taken out before that variable goes
        // away.
        FileChooser::set_function({});
        QCOMPARE(stored_environment(), venv_);
    }

    // Reload runs the files as they are now: the old pages and callbacks go, the new ones come,
    // an environment chosen meanwhile is used, and failures are reported as at start.
    void reload_runs_the_extensions_anew()
    {
        write_file(user_ + "/counter.py",
                   "calls = []\n"
                   "def main(ide):\n"
                   "    ide.add_page('Old').add_label('old')\n"
                   "    ide.on_tab_changed(lambda path: calls.append(path))\n");
        load();
        IdeWindow window(ExtensionSession::start);
        QCOMPARE(page_titles(window), QStringList{"Old"});
        // A QPointer turns null when its object is deleted, so the check after the reload proves
        // that the page is gone and not just hidden or taken out of the panel.
        QPointer<QWidget> old_page = window.extension_panel()->widget(0);
        // Holding the module object keeps it alive after the reload puts a new one in sys.modules,
        // so the two can be told apart and the old call list can still be counted.
        py::object old_module = py::module_::import("sys").attr("modules")["counter"];
        // Events during the start may already have called the callback, so the later check
        // compares with this count and not with zero.
        const size_t old_calls = py::len(old_module.attr("calls"));

        write_file(user_ + "/counter.py",
                   "languages = []\n"
                   "def main(ide):\n"
                   "    page = ide.add_page('New')\n"
                   "    page.add_label('new')\n"
                   "    page.select_language = languages.append\n");
        write_file(user_ + "/uses.py",
                   "import tinypkg\n"
                   "def main(ide):\n    ide.add_page('Uses').add_label(tinypkg.VALUE)\n");
        write_file(user_ + "/broken.py", "def main(ide):\n    raise ValueError('no good')\n");
        window.extension_list()->environment->setText(venv_);
        QTest::keyClick(window.extension_list()->environment, Qt::Key_Return);
        window.extension_list()->reload_btn->click();

        QVERIFY(!old_page);
        QStringList titles = page_titles(window);
        // Sorted so that the check does not depend on the order in which the pages are added.
        titles.sort();
        QCOMPARE(titles, (QStringList{"New", "Uses"}));
        QVERIFY(labels(window).contains("from the environment"));
        QVERIFY(!window.extension_panel()->isHidden());
        // The list has counter, uses and broken: an extension that failed stays listed, though it
        // has no page.
        QCOMPARE(window.extension_list()->list->count(), 3);
        QVERIFY(window.controls().exit_code->text().startsWith("Extension failed: broken"));
        const auto broken = window.extension_list()->list->findItems("broken", Qt::MatchExactly);
        QCOMPARE(broken.size(), 1);
        QVERIFY(broken.first()->toolTip().contains("no good"));
        // The new page hears the interface language, as pages do at start.
        py::object new_module = py::module_::import("sys").attr("modules")["counter"];
        QVERIFY(!new_module.is(old_module));
        // Exactly one call: neither left out nor repeated by the reload.
        QCOMPARE(py::len(new_module.attr("languages")), size_t(1));

        // The old extension's callback is not called any more.
        const QString file = temp_.path() + "/a.txt";
        write_file(file, "x\n");
        // Opening a tab changes the current one, which would have added an entry to the old list
        // had the callback stayed connected.
        window.add_tab(file);
        QCOMPARE(py::len(old_module.attr("calls")), old_calls);

        // Switched off, an extension is listed but not run by a reload.
        tavri::open_group("Extensions")->setValue("uses", 0);
        // The list still counts three, while the page of the extension switched off is gone.
        window.extension_list()->reload_btn->click();
        QCOMPARE(page_titles(window), QStringList{"New"});
        QCOMPARE(window.extension_list()->list->count(), 3);
    }

    void cleanupTestCase()
    {
        // Leaves the interpreter without a path into the temporary folder, which is deleted with
        // this object.
        tavri::ext::use_environment({}, "en");
    }
};

TAVRI_TEST_MAIN(TestExtensionEnv)
#include "test_extension_env.moc"
