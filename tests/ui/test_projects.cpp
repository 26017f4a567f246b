/*
 * Opens, creates, edits and closes projects in a real IdeWindow, then checks both sides of the
 * result: the bytes of the .tavriproject file, and the window's record, tree, tabs and title.
 * init() gives each test and data row a new window and a folder of its own, so file contents can
 * be compared exactly. Operations that may raise a modal dialog go through run(), whose answers
 * are used up one dialog after another and whose result lists the dialogs seen. The "Options"
 * group and the environment outlive a window, so a test that relies on them sets them itself.
 */
#include "filetree.h"
#include "defaults.h"
#include "editortab.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "lineedit.h"
#include "modalscript.h"
#include "projectfile.h"
#include "projectsettingsdialog.h"
#include "settings.h"
#include "tabwidget.h"
#include "mnemonics.h"
#include "tavritest.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include "libgit2.h"
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// Builds the file exactly as the program is expected to write it: this order of members, a space
// after each colon and comma, and "git" as the text "true" or "false", not a JSON boolean. The
// arguments are pasted in unescaped, so a caller passes them already escaped for JSON.
QByteArray project_bytes(const char* name, const char* start, const char* debug, const char* git)
{
    return QByteArray("{\"name\": \"") + name + "\", \"start_command\": \"" + start + "\", \"debug_command\": \""
           + debug + "\", \"git\": \"" + git + "\"}";
}

// A pointer to the static function, so that click("Later") reads as an answer in a list: press the
// button with that label.
constexpr auto click = &ModalScript::click;

}  // namespace

// One temporary folder serves the whole run. It is declared before the window and so is destroyed
// after it, which keeps the files in place for as long as a window could still use them.
class TestProjects : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString base;
    std::unique_ptr<IdeWindow> ide;

    QString folder(const QString& name) const { return tavri::test::make_folder(base, name); }
    // Makes a repository on disk with libgit2 and returns its folder, or an empty string if that
    // fails. The last argument 0 asks for a repository with a working tree rather than a bare one.
    // The handle is freed at once, as the tests need just the files; the window opens its own.
    QString make_repository(const QString& name)
    {
        const QString path = folder(name);
        git_repository* repository = nullptr;
        if (git_repository_init(&repository, QFile::encodeName(path).constData(), 0) != 0)
            return QString();
        git_repository_free(repository);
        return path;
    }
    QString project_text(const char* key) const
    {
        return ide->project().is_open() ? tavri::project_member(*ide->project().record(), key).value_or(QStringLiteral("<none>"))
                            : QStringLiteral("<no project>");
    }
    QString tree_root() const { return ide->file_tree()->files->filePath(ide->file_tree()->rootIndex()); }

    // The default for `where` is evaluated at the call, so ModalScript receives the place in the
    // test and not this wrapper.
    QStringList run(const std::function<void()>& operation, QList<ModalScript::Answer> answers = {},
                    std::source_location where = std::source_location::current())
    {
        return ModalScript::run(operation, std::move(answers), true, where);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The repository tests cannot work without Git. When initTestCase() fails, QtTest runs
        // none of the test functions, so the cause shows up once instead of as a string of odd
        // failures.
        QVERIFY(GIT_INSTALLED);
        tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")), tavri::CONFIG_PATH());
    }
    void init()
    {
        // The counter is static and goes up for data rows too: the first gets ".../case1", the
        // next ".../case2". Two rows that both make a folder "bad" thus never meet in the same
        // place.
        static int n = 0;
        base = dir.path() + QStringLiteral("/case%1").arg(++n);
        ide = std::make_unique<IdeWindow>();
    }
    // Runs after a failed test as well, so a window with its tabs and open project does not reach
    // into the next one.
    void cleanup() { ide.reset(); }

    void a_folder_without_project_file_becomes_a_project()
    {
        const QString path = folder(QStringLiteral("My App"));
        // An empty list means that no dialog came up: a folder without a project file is set up
        // silently, under the folder's own name.
        QVERIFY(run([&] { ide->open_project(path); }).isEmpty());
        QCOMPARE(read_file(path + "/.tavriproject"), project_bytes("My App", "", "", "false"));
        QCOMPARE(project_text("name"), QStringLiteral("My App"));
        QCOMPARE(ide->project().folder(), path);
        QCOMPARE(tavri::read_text(*tavri::open_group(QStringLiteral("Options")), QStringLiteral("Folder")), path);
        QCOMPARE(tree_root(), path);
        QVERIFY(!ide->project().repository());
    }

    void new_project_replaces_an_existing_file()
    {
        const QString path = folder(QStringLiteral("proj"));
        write_file(path + "/.tavriproject", project_bytes("Old", "run {filename}", "dbg", "false"));
        // Unlike open_project(), this does not read what is there. The old name and both commands
        // are gone afterwards, and the name is again that of the folder.
        ide->new_project(path);
        QCOMPARE(read_file(path + "/.tavriproject"), project_bytes("proj", "", "", "false"));
        QCOMPARE(project_text("name"), QStringLiteral("proj"));
        QCOMPARE(project_text("start_command"), QString());
    }

    void menu_choosers_pick_the_folder()
    {
        const QString first = folder(QStringLiteral("first"));
        const QString second = folder(QStringLiteral("second"));
        // The group still holds the folder an earlier test opened, so it is set to one that exists
        // for this test.
        tavri::open_group(QStringLiteral("Options"))->setValue(QStringLiteral("Folder"), base);
        // An empty choice plays the user who cancels: no project may be opened by it.
        run([&] { ide->open_project(); }, {ModalScript::choose_file(QString())});
        QVERIFY(!ide->project().is_open());
        run([&] { ide->open_project(); }, {ModalScript::choose_file(first)});
        QCOMPARE(ide->project().folder(), first);
        run([&] { ide->new_project(); }, {ModalScript::choose_file(second)});
        QCOMPARE(ide->project().folder(), second);
        QCOMPARE(read_file(second + "/.tavriproject"), project_bytes("second", "", "", "false"));
        QCOMPARE(tavri::read_text(*tavri::open_group(QStringLiteral("Options")), QStringLiteral("Folder")), second);
    }

    void project_file_named_on_the_command_line()
    {
        // Start-up passes the project file's path less ".tavriproject": the folder with its "/".
        const QString path = folder(QStringLiteral("cli"));
        write_file(path + "/.tavriproject", project_bytes("Named", "", "", "false"));
        ide->open_project(path + "/");
        QCOMPARE(project_text("name"), QStringLiteral("Named"));
        // The project keeps the path as it was given, with its "/", while the tree reports the
        // same folder without one. Code that compares the two has to allow for that.
        QCOMPARE(ide->project().folder(), path + "/");
        QCOMPARE(tree_root(), path);
        // Without a project file the name is still the folder's.
        const QString bare = folder(QStringLiteral("bare"));
        // After the last "/" of ".../bare/" there is nothing, so a name taken from there would be
        // empty. The file has to say "bare".
        ide->open_project(bare + "/");
        QCOMPARE(read_file(bare + "/.tavriproject"), project_bytes("bare", "", "", "false"));
    }

    void non_ascii_name_is_escaped_and_read_back()
    {
        const QString path = folder(QStringLiteral("Проект"));
        ide->open_project(path);
        QCOMPARE(read_file(path + "/.tavriproject"),
                 project_bytes("\\u041f\\u0440\\u043e\\u0435\\u043a\\u0442", "", "", "false"));
        // Closed first, so the name compared next comes from reading the file and not from the
        // record still in memory.
        ide->close_project();
        ide->open_project(path);
        QCOMPARE(project_text("name"), QStringLiteral("Проект"));
    }

    void repositories_get_a_handle()
    {
        const QString repo = make_repository(QStringLiteral("repo"));
        QVERIFY(!repo.isEmpty());
        ide->open_project(repo);
        // A new project file gets "git" from what is in the folder: "true" here, where a
        // repository was made, and "false" in the plain folder below.
        QCOMPARE(read_file(repo + "/.tavriproject"), project_bytes("repo", "", "", "true"));
        QVERIFY(ide->project().repository());

        // "false" drops the earlier handle: the Git commands would act on a repository the user
        // no longer sees. So does a JSON boolean, which counts as no repository.
        const QString plain = folder(QStringLiteral("plain"));
        ide->open_project(plain);
        QVERIFY(!ide->project().repository());
        // Opened again so that there is a handle to lose. Without it the null check after the JSON
        // boolean would hold whatever the program did.
        ide->open_project(repo);
        QVERIFY(ide->project().repository());
        const QString boolean = make_repository(QStringLiteral("boolean"));
        write_file(boolean + "/.tavriproject", "{\"name\": \"b\", \"start_command\": \"\", \"debug_command\": \"\", \"git\": true}");
        ide->open_project(boolean);
        QCOMPARE(project_text("name"), QStringLiteral("b"));
        QVERIFY(!ide->project().repository());

        // "true" for a folder that is no repository: opened, without a handle.
        const QString claims = folder(QStringLiteral("claims"));
        write_file(claims + "/.tavriproject", project_bytes("claims", "", "", "true"));
        ide->open_project(claims);
        QCOMPARE(ide->project().folder(), claims);
        QVERIFY(!ide->project().repository());

        // Once more a live handle first, this time to show that closing the project drops it.
        ide->open_project(repo);
        QVERIFY(ide->project().repository());
        ide->close_project();
        QVERIFY(!ide->project().repository());
    }

    void unusable_project_files_open_nothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not json") << QByteArray("{\"name\": \"x\"");
        QTest::newRow("not an object") << QByteArray("[\"name\", \"x\"]");
        // The name is the one member a project cannot do without. Files that lack the commands or
        // "git" are opened by other tests here.
        QTest::newRow("no name") << QByteArray("{\"start_command\": \"x\"}");
        // Empty contents are a signal to the test, which then puts something unreadable in the
        // file's place.
        QTest::newRow("not readable") << QByteArray();
    }
    void unusable_project_files_open_nothing()
    {
        QFETCH(QByteArray, contents);
        // A good project is open before the bad one is tried, so the checks at the end can show
        // that a failure leaves record, folder and tree as they were.
        const QString good = folder(QStringLiteral("good"));
        ide->open_project(good);
        const QString bad = folder(QStringLiteral("bad"));
        const QString file = bad + "/.tavriproject";
        // A folder named ".tavriproject" exists but cannot be read as a file. Unlike taking away
        // permissions, this works for a privileged user too.
        if (contents.isEmpty())
            QDir().mkpath(file);
        else
            write_file(file, contents);
        const QStringList seen = run([&] { ide->open_project(bad); }, {[](QWidget* modal) {
            auto box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            box->buttons().first()->click();
        }});
        // One message, and it names the file at fault; a second box would find no answer in the
        // list.
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(file), qPrintable(seen.first()));
        QCOMPARE(ide->project().folder(), good);
        QCOMPARE(project_text("name"), QStringLiteral("good"));
        QCOMPARE(tree_root(), good);
        // The broken file is left alone, so the user can still repair it. It must not be treated
        // like a missing one, which is replaced by a fresh record.
        if (!contents.isEmpty())
            QCOMPARE(read_file(file), contents);
    }

    void close_project_returns_to_the_top_level()
    {
        ide->open_project(folder(QStringLiteral("p")));
        ide->close_project();
        QVERIFY(!ide->project().is_open());
        QVERIFY(ide->project().folder().isEmpty());
        QVERIFY(!ide->project().repository());
        // An invalid root index is the model's top level, the state of the tree with no project
        // open.
        QVERIFY(!ide->file_tree()->rootIndex().isValid());
        // Closing with nothing open must change nothing.
        ide->close_project();
        QVERIFY(!ide->project().is_open());
    }

    void save_project_saves_every_tab()
    {
        const QString path = folder(QStringLiteral("s"));
        write_file(path + "/a.txt", "a");
        write_file(path + "/b.txt", "b");
        for (const char* name : {"a.txt", "b.txt"}) {
            // The text is changed after the editor is made, so it differs from the file on disk.
            // No project is open in this test: saving goes by the tabs.
            auto editor = new EditorTab(path + "/" + name, ide.get());
            editor->setPlainText(QStringLiteral("changed ") + name);
            ide->tabs()->addTab(editor, editor->filename);
        }
        ide->save_project();
        QCOMPARE(read_file(path + "/a.txt"), QByteArray("changed a.txt"));
        QCOMPARE(read_file(path + "/b.txt"), QByteArray("changed b.txt"));
    }

    void settings_dialog_shows_the_record()
    {
        // With no project open there is nothing to show, so no dialog appears.
        QVERIFY(run([&] { ide->project_settings(); }).isEmpty());
        const QString path = folder(QStringLiteral("shown"));
        // Both commands are missing from this file; the dialog has to show them as empty fields.
        write_file(path + "/.tavriproject", "{\"name\": \"Shown\", \"git\": \"false\"}");
        ide->open_project(path);
        const QStringList seen = run([&] { ide->project_settings(); }, {[](QWidget* modal) {
            auto dialog = qobject_cast<ProjectSettingsDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY(!dialog->parentWidget());
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            QCOMPARE(dialog->minimumSize(), QSize(400, 250));
            QCOMPARE(dialog->name->text(), QStringLiteral("Shown"));
            QCOMPARE(dialog->start_command->text(), QString());
            QCOMPARE(dialog->debug_command->text(), QString());
            QCOMPARE(dialog->name->placeholderText(), QStringLiteral("Name"));
            QCOMPARE(dialog->start_command->placeholderText(), QStringLiteral("Start command"));
            QCOMPARE(dialog->debug_command->placeholderText(), QStringLiteral("Debug command"));
            QCOMPARE(tavri::plain_label(dialog->find_start->text()), QStringLiteral("Find compiler"));
            QCOMPARE(tavri::plain_label(dialog->find_debug->text()), QStringLiteral("Find debugger"));
            QCOMPARE(tavri::plain_label(dialog->save_btn->text()), QStringLiteral("Save"));
            for (QLineEdit* line : {dialog->name, dialog->start_command, dialog->debug_command})
                QVERIFY(line->findChild<LineEditMenu*>());
            // Typed and then rejected: the comparison of the file below shows that cancelling
            // writes nothing, not even the members it lacked.
            dialog->name->setText(QStringLiteral("Not saved"));
            dialog->reject();
        }});
        // Each entry is the dialog's class, its title and its message, parted by "|". This dialog
        // has no message, so the entry ends with the bar.
        QCOMPARE(seen, QStringList{QStringLiteral("ProjectSettingsDialog|Shown - Settings|")});
        QCOMPARE(read_file(path + "/.tavriproject"), QByteArray("{\"name\": \"Shown\", \"git\": \"false\"}"));
    }

    void settings_save_writes_the_file_and_asks_for_a_restart_data()
    {
        // "git_member" is raw JSON put into the original file, with empty meaning that the member
        // is left out; "written_git" is the text expected after saving. A JSON true counts as no
        // repository and so is saved as "false". The folder is not a repository in these rows, so
        // the "true" of the first one comes from the record, not from a look at the disk.
        QTest::addColumn<QByteArray>("git_member");
        QTest::addColumn<QByteArray>("written_git");
        QTest::newRow("text") << QByteArray("\"true\"") << QByteArray("true");
        QTest::newRow("boolean") << QByteArray("true") << QByteArray("false");
        QTest::newRow("missing") << QByteArray() << QByteArray("false");
    }
    void settings_save_writes_the_file_and_asks_for_a_restart()
    {
        QFETCH(QByteArray, git_member);
        QFETCH(QByteArray, written_git);
        const QString path = folder(QStringLiteral("saved"));
        QByteArray original = "{\"name\": \"Old\", \"start_command\": \"old {filename}\"";
        if (!git_member.isEmpty())
            original += ", \"git\": " + git_member;
        original += "}";
        write_file(path + "/.tavriproject", original);
        ide->open_project(path);
        bool accepted = false;
        // Two dialogs follow each other: the settings, whose Save is clicked, and then the restart
        // prompt, answered with "Later".
        const QStringList seen = run([&] { ide->project_settings(); },
            {[&](QWidget* modal) {
                 auto dialog = qobject_cast<ProjectSettingsDialog*>(modal);
                 QVERIFY(dialog);
                 connect(dialog, &QDialog::accepted, [&] { accepted = true; });
                 dialog->name->setText(QStringLiteral("Név"));
                 dialog->start_command->setText(QStringLiteral("py \"{filename}\""));
                 // Later, so the restart prompt opens outside this answer.
                 QTimer::singleShot(0, dialog->save_btn, &QPushButton::click);
             },
             click(QStringLiteral("Later"))});
        // value(1) gives an empty string if the prompt never came, so the test fails on the
        // comparison instead of reading past the end of the list.
        QCOMPARE(seen.value(1), QStringLiteral("WarningMessageBox|Restart now|Requires Tavri restart to save changes"));
        QVERIFY(accepted);
        QCOMPARE(read_file(path + "/.tavriproject"),
                 "{\"name\": \"N\\u00e9v\", \"start_command\": \"py \\\"{filename}\\\"\", \"debug_command\": \"\", "
                 "\"git\": \"" + written_git + "\"}");
        // The running program keeps the record it opened.
        QCOMPARE(project_text("name"), QStringLiteral("Old"));
        QCOMPARE(project_text("start_command"), QStringLiteral("old {filename}"));
    }

    void a_failed_save_keeps_the_dialog_open()
    {
        // This folder is named but never made, so writing the project file into it has to fail.
        const QString gone = base + QStringLiteral("/gone");
        ProjectSettingsDialog dialog(tavri::make_project_record("P", "", "", "false"), gone);
        dialog.name->setText(QStringLiteral("typed"));
        const QStringList seen = run([&] { dialog.save_language(); }, {[](QWidget* modal) {
            auto box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            box->buttons().first()->click();
        }});
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(gone + "/.tavriproject"), qPrintable(seen.first()));
        // An accepted dialog would have the result 1. Staying at 0 with the typed name still in
        // its field means the user can try again.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.name->text(), QStringLiteral("typed"));
        // Saving must not create the missing folder on its own.
        QVERIFY(!QFileInfo::exists(gone));
    }

    void executable_choosers_fill_the_templates()
    {
        const QString tools = folder(QStringLiteral("tools"));
        write_file(tools + "/cc.sh", "#!/bin/sh\n");
        write_file(tools + "/gdb.sh", "#!/bin/sh\n");
        // The chooser is expected to start in the folder this variable names. It belongs to the
        // whole process, so it is removed again at the end.
        qputenv("APPDATA", tools.toUtf8());
        // Both commands start as "keep", which shows that a choice replaces the field rather than
        // adding to it.
        ProjectSettingsDialog dialog(tavri::make_project_record("P", "keep", "keep", "false"), folder("p"));
        QString start_folder;
        run([&] { dialog.find_compiler(); }, {[&](QWidget* modal) {
            auto chooser = qobject_cast<QFileDialog*>(modal);
            QVERIFY(chooser);
            start_folder = chooser->directory().absolutePath();
            // Shown as written; the all-files entry matches names without a dot too.
            QVERIFY(chooser->testOption(QFileDialog::HideNameFilterDetails));
            QCOMPARE(chooser->nameFilters(), (QStringList{"Executable files (*.exe) (*.exe)",
                                                          "Shell files (*.sh *.bat *.vbs) (*.sh *.bat *.vbs)",
                                                          "All files (*.*) (*)"}));
            ModalScript::choose_file(tools + "/cc.sh")(modal);
        }});
        run([&] { dialog.find_debugger(); }, {ModalScript::choose_file(tools + "/gdb.sh")});
        QCOMPARE(start_folder, tools);
        // The path and the placeholder each get their own quotes, so a space in either does not
        // split the command.
        QCOMPARE(dialog.start_command->text(), "\"" + tools + "/cc.sh\" \"{filename}\"");
        QCOMPARE(dialog.debug_command->text(), "\"" + tools + "/gdb.sh\" \"{filename}\"");
        // A cancelled chooser leaves the command chosen before it.
        run([&] { dialog.find_compiler(); }, {ModalScript::choose_file(QString())});
        QCOMPARE(dialog.start_command->text(), "\"" + tools + "/cc.sh\" \"{filename}\"");
        qunsetenv("APPDATA");
    }

    void window_title_names_the_project()
    {
        const QString path = folder(QStringLiteral("titled"));
        write_file(path + "/.tavriproject", project_bytes("Titled", "", "", "false"));
        write_file(path + "/main.py", "print(1)\n");
        ide->open_project(path);
        QCOMPARE(ide->windowTitle(), QStringLiteral("Titled - Tavri"));
        ide->add_tab(path + "/main.py");
        // The title goes from the narrowest to the widest: the file, the project, the program.
        // Parts that do not apply drop out, so closing the project, which also closes its tab,
        // leaves "Tavri".
        QCOMPARE(ide->windowTitle(), QStringLiteral("main.py - Titled - Tavri"));
        ide->close_project();
        QCOMPARE(ide->tabs()->count(), 0);
        QCOMPARE(ide->windowTitle(), QStringLiteral("Tavri"));
    }

    void opening_a_project_closes_the_tabs()
    {
        const QString path = folder(QStringLiteral("closing"));
        write_file(path + "/a.txt", "a");
        // Opened before there is a project, although the file lies in the folder that becomes one:
        // opening the project closes it all the same.
        ide->add_tab(path + "/a.txt");
        QCOMPARE(ide->tabs()->count(), 1);
        ide->open_project(path);
        QCOMPARE(ide->tabs()->count(), 0);
    }

    void tabs_opened_later_take_the_project_templates()
    {
        const QString path = folder(QStringLiteral("templates"));
        write_file(path + "/.tavriproject", project_bytes("T", "proj-run {filename}", "proj-debug {filename}", "false"));
        write_file(path + "/main.py", "print(1)\n");
        write_file(path + "/notes.unknown", "n\n");
        ide->open_project(path);
        ide->add_tab(path + "/main.py");
        ide->add_tab(path + "/notes.unknown");
        auto python = qobject_cast<EditorTab*>(ide->tabs()->widget(0));
        auto unknown = qobject_cast<EditorTab*>(ide->tabs()->widget(1));
        QVERIFY(python && unknown);
        QCOMPARE(python->start_command, std::optional<QString>("proj-run {filename}"));
        QCOMPARE(python->debug_command, std::optional<QString>("proj-debug {filename}"));
        // A file of a type the program does not know gets no command, even though the project has
        // a template.
        QVERIFY(!unknown->start_command);
    }

    void project_without_templates_leaves_tabs_without_one()
    {
        const QString path = folder(QStringLiteral("bare"));
        write_file(path + "/.tavriproject", "{\"name\": \"Bare\"}");
        write_file(path + "/main.py", "print(1)\n");
        ide->open_project(path);
        ide->add_tab(path + "/main.py");
        auto python = qobject_cast<EditorTab*>(ide->tabs()->widget(0));
        QVERIFY(python);
        // The language is recognised, so the missing commands below come from the project, which
        // has no templates, and not from an unknown file type. They are unset rather than empty
        // strings.
        QCOMPARE(python->language, QString("Python"));
        QVERIFY(!python->start_command);
        QVERIFY(!python->debug_command);
    }

    void opening_the_project_file_shows_its_settings()
    {
        const QString path = folder(QStringLiteral("asfile"));
        write_file(path + "/.tavriproject", project_bytes("AsFile", "", "", "false"));
        // Opening the project file as if it were a text opens its project and shows the settings
        // instead of a tab; the answer cancels the dialog, and the project stays open.
        const QStringList seen = run([&] { ide->add_tab(path + "/.tavriproject"); },
                                     {[](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }});
        QCOMPARE(seen, QStringList{QStringLiteral("ProjectSettingsDialog|AsFile - Settings|")});
        QCOMPARE(ide->project().folder(), path);
        QCOMPARE(ide->tabs()->count(), 0);
    }
};

TAVRI_TEST_MAIN(TestProjects)
#include "test_projects.moc"
