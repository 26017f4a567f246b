// Command templates, the run scripts and real runs of the Linux script.
#include "commandtemplate.h"
#include "programrunner.h"
#include "paths.h"
#include "runscript.h"
#include "tavritest.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

// Follows a command template from its text to a finished run: expansion and path aliasing first,
// then the bytes of the generated scripts, then real runs of the Linux script. The table tests
// call the pure functions directly, while the run tests build a request with request_for and judge
// run_program by its status text and by the files left behind. All of them share one temporary
// root, in which init makes a new config and source folder before each test and each data row.
// Checks that list the config folder depend on that, since leftovers of an earlier row would fail
// them.
class TestRunScript : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    // Given to requests as config_path. After a normal run it should hold only the command file of
    // the thread that ran it.
    QString config;
    // Its name holds blanks, a single quote and double quotes, so a file placed here is run
    // through an alias even when its own name is ordinary.
    QString folder;

    // A request to run `file` (made with `content`) with `command` as its language's template.
    RunRequest request_for(const QString& file, const QString& command, const QByteArray& content = "data\n")
    {
        write_file(file, content);
        RunRequest request;
        request.file = file;
        // Cuts at the last slash, so "/a/b.sh" gives the path "/a" and the filename "b.sh". The
        // file has to be given with a folder.
        request.path = file.left(file.lastIndexOf(QLatin1Char('/')));
        request.filename = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        request.language = QStringLiteral("Shell");
        // Start and debug get the same template, so the debug flag makes no difference to requests
        // built here.
        request.start_command = command;
        request.debug_command = command;
        // The language has to be in this list, or no template is chosen and nothing runs.
        request.language_names = {QStringLiteral("Shell")};
        request.config_path = config;
        request.platform = Platform::Linux;
        // The script ends with a read that waits for enter. The null device gives it end of file
        // at once, so the run can finish unattended.
        request.input_file = QProcess::nullDevice();
        return request;
    }

    // Lists plain files only, sorted by name. A run folder left behind would not show here, so
    // tests that care about one list the directory entries themselves.
    QStringList config_files() const
    {
        return QDir(config).entryList(QDir::Files, QDir::Name);
    }

    // The name depends on the calling thread's id, so this is right only for runs made by calling
    // run_program directly from the test, not for those started through ProgramRunner.
    QString own_command_file() const
    {
        return config + QLatin1Char('/') + command_file_name(current_thread_id());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row.
    void init()
    {
        // The counter is static because the temporary root outlives the rows: without a new
        // number, a row would find the copy.txt or pwned of the row before it.
        static int n = 0;
        config = root.path() + QStringLiteral("/config%1").arg(++n);
        folder = root.path() + QStringLiteral("/it's \"my\" dir %1").arg(n);
        QVERIFY(QDir().mkpath(config));
        QVERIFY(QDir().mkpath(folder));
    }

    void templates_parse_and_expand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expanded");
        // The quotes belong to the template. Expansion puts the path in as it is and adds no
        // quoting of its own.
        QTest::newRow("quoted placeholder") << "python \"{filename}\"" << true << "python \"/a b/x.py\"";
        QTest::newRow("twice") << "{filename}|{filename}" << true << "/a b/x.py|/a b/x.py";
        // Braces pair up from the left: in "{{{filename}}}" the first two give "{", then comes the
        // placeholder, and the last two give "}".
        QTest::newRow("doubled braces") << "echo {{}} {{filename}} {{{filename}}}" << true
                                        << "echo {} {filename} {/a b/x.py}";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("no placeholder") << "make run" << true << "make run";
        QTest::newRow("lone open") << "echo {" << false << "";
        QTest::newRow("lone close") << "echo }" << false << "";
        QTest::newRow("other field") << "run {file}" << false << "";
        QTest::newRow("positional") << "run {}" << false << "";
        QTest::newRow("conversion") << "run {filename!r}" << false << "";
        QTest::newRow("format spec") << "run {filename:>9}" << false << "";
        // The first closing brace ends the placeholder, which leaves a single "}" with no partner.
        QTest::newRow("odd closing") << "{filename}}" << false << "";
    }
    void templates_parse_and_expand()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, expanded);
        QString error;
        const auto result = expand_command_template(text, QStringLiteral("/a b/x.py"), &error);
        QCOMPARE(result.has_value(), valid);
        // A refused template must also explain itself, so an empty error text fails the row.
        if (valid)
            QCOMPARE(*result, expanded);
        else
            QVERIFY(!error.isEmpty());
    }

    // A path needs an alias when a shell could read part of it as code or a program could read
    // part of it as an option. Blanks alone do not count, but a dash at the start of a path, a
    // folder, a name or a word after a blank does.
    void paths_that_need_an_alias_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("alias");
        QTest::newRow("plain") << "/home/u/a-1_b.c+d@e%f=g:h,i^j.py" << false;
        QTest::newRow("blanks") << "/home/u/my dir/a b.py" << false;
        QTest::newRow("non-ascii letters") << "/дом/файл.py" << false;
        QTest::newRow("inner dash") << "/a/b-c/d-.py" << false;
        QTest::newRow("leading dash in name") << "/a/-rf.py" << true;
        QTest::newRow("leading dash in folder") << "/a/-x/b.py" << true;
        QTest::newRow("bare leading dash") << "-c" << true;
        // Unquoted, this path splits at the blank and its second word starts with a dash, which
        // python would take as an option.
        QTest::newRow("dash after a blank in name") << "/a/x -mhttp.server.py" << true;
        QTest::newRow("dash after a blank in folder") << "/a/b --rcfile=x/c.py" << true;
        QTest::newRow("tab") << "/a/b\tc.py" << true;
        QTest::newRow("newline") << "/a/b\nc.py" << true;
        QTest::newRow("carriage return") << "/a/b\rc.py" << true;
        QTest::newRow("escape") << "/a/b\x1b[2Jc.py" << true;
        // One row for each character with a meaning to the shell, placed in the middle of a name
        // so that its position plays no part.
        for (QChar c : QStringLiteral("$`\"'\\;&|<>(){}[]*?~#!"))
            QTest::addRow("%s", qPrintable(QString(c))) << QStringLiteral("/a/x%1y.py").arg(c) << true;
    }
    void paths_that_need_an_alias()
    {
        QFETCH(QString, path);
        QFETCH(bool, alias);
        QCOMPARE(needs_alias(path), alias);
        // For a path without a slash, lastIndexOf gives -1 and mid(0) keeps the whole text, as in
        // the "-c" row.
        const QString safe = alias_name(path.mid(path.lastIndexOf('/') + 1));
        // Aliases are held to a stricter rule than paths: they may not contain blanks either, so
        // they stay one word where a template leaves the placeholder unquoted.
        QVERIFY(!needs_alias(safe) && !safe.contains(QLatin1Char(' ')));
    }

    void run_paths_alias_only_what_needs_it()
    {
        const QString run = QStringLiteral("/c/run_1");
        // The expected values are the folder, the file, the exit-code file and the links as pairs
        // of link and target. A blank needs no link, yet the exit-code file still takes the alias
        // form of the name, a_b.py.output.
        QCOMPARE(run_paths(run, "/home/u", "/home/u/a b.py"),
                 (RunPaths{"/home/u", "/home/u/a b.py", "/c/run_1/a_b.py.output", {}}));
        // A file directly under the root has an empty folder part, which has to become "/" to be
        // usable with cd.
        QCOMPARE(run_paths(run, "", "/a.py"), (RunPaths{"/", "/a.py", "/c/run_1/a.py.output", {}}));
        // Only the folder is a problem, so one link stands for it and the file is reached through
        // that link under its own name.
        QCOMPARE(run_paths(run, "/w/$(x)", "/w/$(x)/a.py"),
                 (RunPaths{"/c/run_1/folder", "/c/run_1/folder/a.py", "/c/run_1/a.py.output",
                           {{"/c/run_1/folder", "/w/$(x)"}}}));
        // Only the name is a problem, so the real folder stays the working folder and just the
        // file is linked, inside a separate alias folder.
        QCOMPARE(run_paths(run, "/w", "/w/`x`.py"),
                 (RunPaths{"/w", "/c/run_1/alias/_x_.py", "/c/run_1/_x_.py.output", {{"/c/run_1/alias/_x_.py", "/w/`x`.py"}}}));
        // Both parts need a link. The file's link points at the real path, not through the folder
        // link, and the dash and the newline each become an underscore, giving "__.py".
        QCOMPARE(run_paths(run, "/w;", "/w;/-\n.py"),
                 (RunPaths{"/c/run_1/folder", "/c/run_1/alias/__.py", "/c/run_1/__.py.output",
                           {{"/c/run_1/folder", "/w;"}, {"/c/run_1/alias/__.py", "/w;/-\n.py"}}}));
    }

    // The text before the placeholder decides the form: inside open quotes the path goes in bare,
    // outside them it gets its own quotes if it holds a blank or a special character.
    void cmd_insertion_keeps_path_quoted_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("plain") << "python " << "C:/x/a.py" << "C:/x/a.py";
        QTest::newRow("inside quotes") << "python \"" << "C:/a&b (1)/x.py" << "C:/a&b (1)/x.py";
        QTest::newRow("outside quotes") << "python " << "C:/a&b/x.py" << "\"C:/a&b/x.py\"";
        QTest::newRow("blank outside") << "python " << "C:/a b/x.py" << "\"C:/a b/x.py\"";
        // In a batch file %PATH% would be replaced by the variable even within quotes. A doubled
        // percent sign stands for one literal sign.
        QTest::newRow("percent doubled") << "python \"" << "C:/100%PATH%/x.py" << "C:/100%%PATH%%/x.py";
        // The caret makes the quote an ordinary character, so no quoted part is open here and the
        // path still needs its own quotes.
        QTest::newRow("caret-escaped quote") << "echo ^\"" << "C:/a^b" << "\"C:/a^b\"";
    }
    void cmd_insertion_keeps_path_quoted()
    {
        QFETCH(QString, before);
        QFETCH(QString, path);
        QFETCH(QString, inserted);
        QCOMPARE(cmd_path_insertion(before, path), inserted);
    }

    void linux_script_bytes()
    {
        const auto command = parse_command_template(QStringLiteral("python3 \"{filename}\" {{x}}"));
        QVERIFY(command);
        // The order of lines matters. The marker is written before the command, so it remains if
        // the command ends the script early, and $? is saved at once because the next echo would
        // reset it.
        QCOMPARE(linux_run_script(run_paths("/run", "/home/u", "/home/u/a.py"), *command),
                 QByteArray("#!/bin/bash\n"
                            "cd /home/u || exit 1\n"
                            "echo \"Interrupted\" > /run/a.py.output\n"
                            "python3 \"/home/u/a.py\" {x}\n"
                            "ec=$?\n"
                            "echo \"Exit code: $ec\"\n"
                            "echo $ec > /run/a.py.output\n"
                            "read -r -p \"Press enter to continue...\" key"));
        // The folder has only a blank and is quoted in place, while the apostrophe in the file
        // name calls for an alias. The template's own double quotes are kept around the aliased
        // path.
        QCOMPARE(linux_run_script(run_paths("/r un", "/home/u/my dir", "/home/u/my dir/it's.py"), *command),
                 QByteArray("#!/bin/bash\n"
                            "cd '/home/u/my dir' || exit 1\n"
                            "echo \"Interrupted\" > '/r un/it_s.py.output'\n"
                            "python3 \"/r un/alias/it_s.py\" {x}\n"
                            "ec=$?\n"
                            "echo \"Exit code: $ec\"\n"
                            "echo $ec > '/r un/it_s.py.output'\n"
                            "read -r -p \"Press enter to continue...\" key"));
        QVERIFY(linux_run_script(run_paths("/r", "", "/a.py"), {})->contains("\ncd / || exit 1\n"));
        // A path that needs an alias is refused rather than written into the script.
        QString error;
        // These paths are built by hand, without run_paths and without links, to show that the
        // script writer checks them itself. The last check does the same for the folder, with no
        // error pointer passed.
        QVERIFY(!linux_run_script(RunPaths{"/a", "/a/$(x).py", "/r/o", {}}, *command, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!linux_run_script(RunPaths{"/a`x`", "/b.py", "/r/o", {}}, *command));
    }

    void windows_script_bytes()
    {
        const auto command = parse_command_template(QStringLiteral("python \"{filename}\""));
        QVERIFY(command);
        const QString dir = QStringLiteral("C:/Пользователи/100% sure&co");
        const auto script = windows_run_script(dir, dir + QStringLiteral("/a b.py"), *command, dir + "/a b.py.output");
        QVERIFY(script);
        // Lines end in CR LF, and chcp 65001 selects UTF-8 before the first line that holds a
        // path, so the Cyrillic folder is read correctly. The "&" needs no escape because the
        // paths stay quoted.
        QCOMPARE(*script, QStringLiteral("@echo off\r\n"
                                         "chcp 65001>nul\r\n"
                                         "cd /d \"C:/Пользователи/100%% sure&co\" || exit /b 1\r\n"
                                         "echo Interrupted > \"C:/Пользователи/100%% sure&co/a b.py.output\"\r\n"
                                         "python \"C:/Пользователи/100%% sure&co/a b.py\"\r\n"
                                         "echo Exit code: %errorlevel%\r\n"
                                         "echo %errorlevel% > \"C:/Пользователи/100%% sure&co/a b.py.output\"\r\n"
                                         "pause").toUtf8());
        // A byte order mark would be read by cmd as part of the first command and spoil "@echo
        // off".
        QVERIFY(!script->startsWith("\xEF\xBB\xBF"));
        // "cd /d D:" would go to the current folder of that drive, so a bare drive gets a slash to
        // mean its root.
        QVERIFY(windows_run_script("D:", "D:/a.py", {}, "D:/r/a.py.output")->contains("\r\ncd /d \"D:/\" || exit /b 1\r\n"));
        const auto bare = parse_command_template(QStringLiteral("type {filename}"));
        // This template has no quotes, so the script has to add them: otherwise cmd would end the
        // command at "&" and run the rest as another.
        QVERIFY(windows_run_script("C:/a&b", "C:/a&b/x.py", *bare, "C:/r/x.py.output")->contains("\r\ntype \"C:/a&b/x.py\"\r\n"));
        QString error;
        // A double quote would close the quoting around the path, and a line break, tried below,
        // would split the script line. Both are refused.
        QVERIFY(!windows_run_script("C:/x\"y", "C:/x\"y/a.py", *command, "C:/r/a.py.output", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!windows_run_script("C:/x", "C:/x/a\nb.py", *command, "C:/r/a.py.output"));
    }

    // Exactly one line, with blanks at its end cut off, becomes the exit code. No line or more
    // than one counts as interrupted.
    void exit_code_text_gives_status_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("code") << "3\n" << "Exit code: 3";
        // The batch file has a blank before ">", and echo writes it out along with the number.
        QTest::newRow("windows echo") << "3 \r\n" << "Exit code: 3";
        QTest::newRow("no line end") << "0" << "Exit code: 0";
        QTest::newRow("marker") << "Interrupted \r\n" << "Exit code: Interrupted";
        QTest::newRow("message") << NO_TERMINAL_MESSAGE << "Exit code: Can`t start terminal in this operating system";
        QTest::newRow("empty") << "" << "Interrupted";
        QTest::newRow("two lines") << "1\n2\n" << "Interrupted";
        QTest::newRow("trailing empty line") << "3\n\n" << "Interrupted";
        // A lone line end is one line with nothing in it, so it passes as an exit code with empty
        // text, whereas an empty file has no line at all.
        QTest::newRow("one empty line") << "\n" << "Exit code: ";
    }
    void exit_code_text_gives_status()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        QCOMPARE(status_from_exit_code_text(text), status);
    }

    void template_choice_data()
    {
        QTest::addColumn<bool>("project");
        QTest::addColumn<bool>("known_language");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("chosen");  // "-" for none
        // An open project decides alone: its command is taken even though the language is unknown.
        QTest::newRow("project start, any language") << true << false << false << "project run";
        QTest::newRow("project debug") << true << true << true << "project debug";
        QTest::newRow("language start") << false << true << false << "tab run";
        QTest::newRow("language debug") << false << true << true << "tab debug";
        QTest::newRow("language gone from registry") << false << false << false << "-";
    }
    void template_choice()
    {
        QFETCH(bool, project);
        QFETCH(bool, known_language);
        QFETCH(bool, debug);
        QFETCH(QString, chosen);
        RunRequest request;
        request.language = QStringLiteral("Rust");
        request.language_names = known_language ? QStringList{"Python", "Rust"} : QStringList{"Python"};
        request.start_command = QStringLiteral("tab run");
        request.debug_command = QStringLiteral("tab debug");
        request.project_open = project;
        request.project_start_command = QStringLiteral("project run");
        request.project_debug_command = QStringLiteral("project debug");
        request.debug = debug;
        // choose_template returns an optional. The "-" stands for no value, which keeps that case
        // apart from a template that is empty text.
        QCOMPARE(choose_template(request).value_or(QStringLiteral("-")), chosen);
    }

    void template_choice_without_members()
    {
        RunRequest request;
        request.project_open = true;
        request.language = QStringLiteral("Python");
        request.language_names = {QStringLiteral("Python")};
        request.start_command = QStringLiteral("python");
        // The start command of the language is set and known here, but an open project does not
        // fall back to it.
        QVERIFY(!choose_template(request));  // a project without "start_command" has no template
        request.project_open = false;
        request.language.clear();
        request.language_names.append(QString());
        // An empty language is looked up like any other, so it gets a template as long as the list
        // has an empty entry.
        QVERIFY(choose_template(request));
        request.language_names = {QStringLiteral("Python")};
        QVERIFY(!choose_template(request));
    }

    void run_reports_exit_code_and_cleans_up_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("status");
        // The parentheses make a subshell, so only that ends and the script goes on to record 3.
        // The plain "exit 3" below ends the script itself, and the marker written before the
        // command is what gets reported.
        QTest::newRow("exits 3") << "(exit 3)" << "Exit code: 3";
        // With no command, $? is still that of the echo that wrote the marker, which is 0.
        QTest::newRow("empty template") << "" << "Exit code: 0";
        QTest::newRow("script ends inside the command") << "exit 3" << "Exit code: Interrupted";
        QTest::newRow("reads the file") << "grep -q data \"{filename}\"" << "Exit code: 0";
    }
    void run_reports_exit_code_and_cleans_up()
    {
        QFETCH(QString, command);
        QFETCH(QString, status);
        const QString file = folder + QStringLiteral("/a b.sh");
        QCOMPARE(run_program(request_for(file, command)), status);
        // The command file keeps the template as it was given, with its placeholder not yet
        // expanded.
        QCOMPARE(read_file(own_command_file()), command.toUtf8());
        QCOMPARE(config_files(), QStringList{command_file_name(current_thread_id())});
        QVERIFY(!QFile::exists(file + ".output"));
    }

    void placeholder_twice_and_doubled_braces()
    {
        // An ordinary path goes in as it is, blanks and all.
        const QString plain = root.path() + QStringLiteral("/plain dir");
        // The usual source folder has quotes in its name and would be replaced by an alias. This
        // one has just a blank, so the real path can be compared with what printf wrote.
        QVERIFY(QDir().mkpath(plain));
        const QString file = plain + QStringLiteral("/x y.txt");
        const QString command = QStringLiteral("printf '%s|%s' \"{filename}\" '{filename}' > out.txt; echo {{x}} >> out.txt");
        QCOMPARE(run_program(request_for(file, command)), QStringLiteral("Exit code: 0"));
        // The script changes to the file's folder first, so the relative out.txt lands there.
        // printf adds no line end, which is why "{x}" follows directly on the second path.
        QCOMPARE(QString::fromUtf8(read_file(plain + QStringLiteral("/out.txt"))), file + QLatin1Char('|') + file + "{x}\n");
    }

    void hostile_names_run_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        // Names that would create a file called pwned if a shell ran them, and two with patterns
        // or a variable that a shell would expand into something else.
        const QStringList names = {
            QStringLiteral("a$(touch pwned).py"),   QStringLiteral("x\"; touch pwned; \".py"),
            QStringLiteral("b`touch pwned`.py"),    QStringLiteral("c'; touch pwned; '.py"),
            QStringLiteral("d\\\"$(touch pwned).py"), QStringLiteral("e\n touch pwned.py"),
            QStringLiteral("f ${PWD} *.py"),       QStringLiteral("*.unq"),
        };
        // The same copy with the placeholder bare, in either kind of quotes, and inside text that
        // a second shell or eval parses again. Quoting for one level would not hold in the nested
        // ones.
        const QStringList commands = {
            QStringLiteral("cp \"{filename}\" copy.txt"),
            QStringLiteral("cp {filename} copy.txt"),
            QStringLiteral("cp '{filename}' copy.txt"),
            QStringLiteral("sh -c 'cp {filename} copy.txt'"),
            QStringLiteral("bash -c 'cp \"{filename}\" copy.txt'"),
            QStringLiteral("sh -c \"cp {filename} copy.txt\""),
            QStringLiteral("bash -c \"cp \\\"{filename}\\\" copy.txt\""),
            QStringLiteral("bash -c \"cp '{filename}' copy.txt\""),
            QStringLiteral("eval 'cp {filename} copy.txt'"),
        };
        // Rows are named by index because the names hold line breaks and quotes. Eight names with
        // nine templates give 72 rows.
        for (int n = 0; n < names.size(); ++n)
            for (int c = 0; c < commands.size(); ++c)
                QTest::addRow("name %d, template %d", n, c) << names[n] << commands[c];
    }
    void hostile_names_run_nothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        const QString file = folder + QLatin1Char('/') + name;
        // A pattern in the name must not pick another file.
        write_file(folder + QStringLiteral("/0.unq"), "other\n");
        // The name "*.unq" would also match 0.unq if it were expanded, so the copy has to hold
        // "hostile" and not "other".
        QCOMPARE(run_program(request_for(file, command, "hostile\n")), QStringLiteral("Exit code: 0"));
        QCOMPARE(read_file(folder + QStringLiteral("/copy.txt")), QByteArray("hostile\n"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
        // A command might also have run in the folder the test was started from, so that place is
        // checked as well as the source folder.
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        QVERIFY(!QFile::exists(file + ".output"));
    }

    // Templates that hand the command line to another shell, with names that are shell code:
    // only the program runs, and it gets the file.
    void nested_shells_run_only_the_program_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        // The "w/" prefix puts the file in a folder with an ordinary name. The row with two touch
        // folders instead has shell code in both folder levels, so there the folder needs the
        // link.
        const QStringList names = {
            QStringLiteral("w/$(touch PWNED).py"),
            QStringLiteral("w/`touch PWNED`.py"),
            QStringLiteral("w/a\ntouch PWNED\n.py"),
            QStringLiteral("w/'; touch PWNED; '.py"),
            QStringLiteral("w/\"; touch PWNED; \".py"),
            QStringLiteral("w/-c touch PWNED;#.py"),
            QStringLiteral("w/a\ttouch PWNED.py"),
            QStringLiteral("$(touch PWNED)/`touch PWNED`/x.py"),
            QStringLiteral("w/~!{a,b}[x]*?|&<>.py"),
        };
        // The path reaches the shells through -c, a here-string, a pipe and eval, in places parsed
        // several times over. An alias made of plain characters reads the same at each level.
        const QStringList commands = {
            QStringLiteral("python3 \"{filename}\""),
            QStringLiteral("sh -c \"sh -c 'python3 {filename}'\""),
            QStringLiteral("sh -c -- 'python3 {filename}'"),
            QStringLiteral("bash -c -e 'python3 {filename}'"),
            QStringLiteral("bash <<< 'python3 {filename}'"),
            QStringLiteral("echo 'python3 {filename}' | sh"),
            QStringLiteral("eval python3 {filename}"),
            QStringLiteral("sh -c 'python3 '{filename}"),
            QStringLiteral("sh -c 'eval python3 {filename}'"),
            QStringLiteral("bash -c \"eval \\\"python3 {filename}\\\"\""),
        };
        for (int n = 0; n < names.size(); ++n)
            for (int c = 0; c < commands.size(); ++c)
                QTest::addRow("name %d, template %d", n, c) << names[n] << commands[c];
    }
    void nested_shells_run_only_the_program()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        // Numbers the source trees, since the rows share the root and each needs a received file
        // of its own.
        static int row = 0;
        const QString file = root.path() + QStringLiteral("/nested%1/").arg(++row) + name;
        QVERIFY(QDir().mkpath(folder_of(file)));
        // The program writes its resolved path into a file beside itself. realpath follows the
        // alias links, so the file appears next to the real source even when the program was
        // started through a link.
        const QByteArray program = "import os, sys\n"
                                   "me = os.path.realpath(sys.argv[0])\n"
                                   "open(os.path.join(os.path.dirname(me), 'received'), 'w').write(me)\n";
        QCOMPARE(run_program(request_for(file, command, program)), QStringLiteral("Exit code: 0"));
        // The expected path is resolved too, because the temporary folder may itself lie behind a
        // link.
        QCOMPARE(QString::fromUtf8(read_file(folder_of(file) + QStringLiteral("/received"))),
                 QFileInfo(file).canonicalFilePath());
        // Searches the whole root, hidden entries included, because stray shell code could have
        // run in any of its folders.
        QDirIterator all(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext())
            QVERIFY2(all.nextFileInfo().fileName() != QStringLiteral("PWNED"), qPrintable(all.filePath()));
        QVERIFY(!QFile::exists(QStringLiteral("PWNED")));
        // Folders are listed here as well, which shows that the run's own folder with its links is
        // gone.
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{command_file_name(current_thread_id())});
    }

    void files_beside_the_source_are_never_touched()
    {
        // A link where the exit-code file used to go, and a user's own file of that name.
        write_file(root.path() + QStringLiteral("/victim.txt"), "keep\n");
        // Writing to this name would follow the link and overwrite victim.txt, and deleting it
        // would remove the link. The checks below cover both.
        QVERIFY(QFile::link(root.path() + QStringLiteral("/victim.txt"), folder + QStringLiteral("/run.sh.output")));
        write_file(folder + QStringLiteral("/b.sh.output"), "mine\n");
        QCOMPARE(run_program(request_for(folder + QStringLiteral("/run.sh"), QStringLiteral("(exit 4)"))),
                 QStringLiteral("Exit code: 4"));
        QCOMPARE(run_program(request_for(folder + QStringLiteral("/b.sh"), QStringLiteral("true"))),
                 QStringLiteral("Exit code: 0"));
        QCOMPARE(read_file(root.path() + QStringLiteral("/victim.txt")), QByteArray("keep\n"));
        QVERIFY(QFileInfo(folder + QStringLiteral("/run.sh.output")).isSymLink());
        QCOMPARE(read_file(folder + QStringLiteral("/b.sh.output")), QByteArray("mine\n"));
        // The exit-code file lives in a folder of the run under config, and that folder must be
        // gone after both runs.
        QCOMPARE(QDir(config).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void no_template_writes_nothing()
    {
        RunRequest request = request_for(folder + QStringLiteral("/x.zz"), QStringLiteral("true"));
        // Without a known language no template is found, and the run stops before even the command
        // file is written.
        request.language_names.clear();
        QCOMPARE(run_program(request), QStringLiteral("Can`t start \"x.zz\""));
        QVERIFY(config_files().isEmpty());
    }

    void malformed_template_runs_nothing()
    {
        const QString file = folder + QStringLiteral("/a.py");
        // "{file}" is not a known placeholder. The command file is still left behind because it
        // takes the raw template, but no script gets as far as touch.
        const QString status = run_program(request_for(file, QStringLiteral("touch ran {file}")));
        QVERIFY2(status.startsWith(QStringLiteral("Run failed: malformed command template")), qPrintable(status));
        QCOMPARE(config_files(), QStringList{command_file_name(current_thread_id())});
        QVERIFY(!QFile::exists(folder + QStringLiteral("/ran")));
        QVERIFY(!QFile::exists(file + ".output"));
    }

    void failures_are_reported_and_leave_files()
    {
        const QString file = folder + QStringLiteral("/a.py");
        RunRequest request = request_for(file, QStringLiteral("true"));
        // The command file is the first thing a run writes, so a missing config folder fails there
        // and the message names that file.
        request.config_path = root.path() + QStringLiteral("/missing/config");
        QCOMPARE(run_program(request),
                 QStringLiteral("Run failed: cannot write ") + command_file_name(current_thread_id()));

        // The script's folder does not exist: it cannot record an exit code.
        RunRequest lost = request_for(file, QStringLiteral("true"));
        // Only file and path are changed, and filename still says a.py, so the b.py.output in the
        // message comes from file. The script's cd fails and it exits before writing the marker,
        // which leaves no exit code to read.
        lost.file = root.path() + QStringLiteral("/gone/b.py");
        lost.path = root.path() + QStringLiteral("/gone");
        QCOMPARE(run_program(lost), QStringLiteral("Run failed: no exit code in b.py.output"));
        QCOMPARE(config_files(), QStringList{command_file_name(current_thread_id())});

        // No Windows script for a path with a double quote in it: it could not stay quoted.
        RunRequest windows = request_for(file, QStringLiteral("python \"{filename}\""));
        // The double quotes in the name of the source folder are enough for the refusal, although
        // a.py itself is plain.
        windows.platform = Platform::Windows;
        QVERIFY(run_program(windows).startsWith(QStringLiteral("Run failed: the path ")));
        QCOMPARE(config_files(), QStringList{command_file_name(current_thread_id())});

        // The Windows script cannot start here: it goes with the run's own folder.
        windows = request_for(root.path() + QStringLiteral("/plain/a.py"), QStringLiteral("python \"{filename}\""));
        // This path can be quoted, so the script is written and the failure comes only when
        // starting it. The script and the run's folder have to be removed on that way out too.
        windows.platform = Platform::Windows;
        QCOMPARE(run_program(windows),
                 QStringLiteral("Run failed: cannot start ") + windows_script_name(current_thread_id()));
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{command_file_name(current_thread_id())});
        QCOMPARE(read_file(file), QByteArray("data\n"));
    }

    void other_platform_reports_through_the_exit_code_file()
    {
        const QString file = folder + QStringLiteral("/a.py");
        RunRequest request = request_for(file, QStringLiteral("touch ran"));
        request.platform = Platform::MacOS;
        // No script runs here. The message takes the place of the exit code, which is why the
        // status starts with "Exit code:".
        QCOMPARE(run_program(request), QStringLiteral("Exit code: Can`t start terminal in this operating system"));
        QVERIFY(!QFile::exists(file + ".output"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/ran")));
        QCOMPARE(config_files(), QStringList{command_file_name(current_thread_id())});
    }

    void concurrent_runs_clean_up_their_own_files()
    {
        ProgramRunner runner;
        QSignalSpy statuses(&runner, &ProgramRunner::finished);
        // The pause keeps both runs alive at the same time, so one that removed the other's files
        // while finishing would be noticed.
        const QString command = QStringLiteral("sleep 0.3; (exit 5)");
        runner.start(request_for(folder + QStringLiteral("/one.sh"), command));
        runner.start(request_for(folder + QStringLiteral("/two.sh"), command));
        runner.wait_all();
        QCOMPARE(runner.running(), 0);
        // The finished signals may be delivered through the event loop, so the count is retried
        // for a while instead of being read once after wait_all.
        QTRY_COMPARE(statuses.count(), 2);
        // Both runs use the same exit code because either may finish first.
        QCOMPARE(statuses[0][0].toString(), QStringLiteral("Exit code: 5"));
        QCOMPARE(statuses[1][0].toString(), QStringLiteral("Exit code: 5"));
        const QStringList left = config_files();
        // Each run has a command file of its own, named after a thread id the test does not know,
        // so only the start and end of the names are checked.
        QCOMPARE(left.size(), 2);
        for (const QString& name : left)
            QVERIFY2(name.startsWith(QStringLiteral("process_")) && name.endsWith(QStringLiteral(".txt")), qPrintable(name));
        // Only the two sources remain: neither run left output beside them.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"one.sh", "two.sh"}));
    }
};

TAVRI_TEST_MAIN(TestRunScript)
#include "test_runscript.moc"
