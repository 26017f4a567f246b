#include "defaults.h"
#include "settings.h"
#include "startup.h"
#include "tavritest.h"
#include "texts.h"

#include <QDir>
#include <QFile>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString config() const { return dir.path() + "/.Tavri"; }

private Q_SLOTS:
    void init() { QDir(config()).removeRecursively(); }

    void clean_folder_gets_folders_and_default_rules()
    {
        QVERIFY(prepare_config_folder(config()).isEmpty());
        QVERIFY(QDir(config() + "/extensions").exists());
        // The number is the count of rule entries, one per line with no line break after the last:
        // the 12 entries of python.hl have 11 breaks, and the text ends with the last entry's
        // semicolon.
        const QList<QPair<QString, int>> files = {{"python.hl", 12}, {"html.hl", 3}, {"json.hl", 4}, {"php.hl", 6}};
        for (const auto& [name, entries] : files) {
            const QByteArray bytes = read_file(config() + "/highlights/" + name);
            QCOMPARE(bytes, default_rule_text(name).toLocal8Bit());
            QCOMPARE(bytes.count('\n'), entries - 1);
            QVERIFY(bytes.endsWith(';'));
        }
    }

    void default_python_rules_start_and_complete_words()
    {
        const QStringList lines = DEFAULT_RULES_PYTHON.split('\n');
        const QString tab_entry = "class|def|for|while|if|elif|else|try|except|finally|with|match|case = {\"tab\": 1};";
        QCOMPARE(lines[0], tab_entry);
        // Takes the part before the first " = " and splits it at the bars. The size and the words
        // at fixed places pin the order too, so a word added to the default rules or moved across
        // these places has to be matched here.
        const QStringList words = lines[1].section(" = ", 0, 0).split('|');
        QCOMPARE(words.size(), 189);
        QCOMPARE(words.first(), QString("self"));
        QCOMPARE(words[1], QString("class"));
        QCOMPARE(words[34], QString("__build_class__"));
        QCOMPARE(words.last(), QString("ZeroDivisionError"));
        const QString string_entry = "(r|f|b|c|u|)(\"([^\"]*)\"|\'([^\']*)\') = {\"foreground\": [0, 240, 0]};";
        QCOMPARE(lines[11], string_entry);
        // The third PHP entry repeats the first HTML one, so a change to either has to be made in
        // both.
        QCOMPARE(DEFAULT_RULES_PHP.split('\n')[2], DEFAULT_RULES_HTML.split('\n')[0]);
    }

    void existing_rule_files_are_never_overwritten()
    {
        write_file(config() + "/highlights/python.hl", "mine = {};");
        // An empty file counts as the user's own and stays empty. Deleting it is what brings the
        // default back at the next call, as the last lines check.
        write_file(config() + "/highlights/json.hl", "");
        QVERIFY(prepare_config_folder(config()).isEmpty());
        QCOMPARE(read_file(config() + "/highlights/python.hl"), QByteArray("mine = {};"));
        QCOMPARE(read_file(config() + "/highlights/json.hl"), QByteArray());
        QFile::remove(config() + "/highlights/json.hl");
        prepare_config_folder(config());
        QCOMPARE(read_file(config() + "/highlights/json.hl"), DEFAULT_RULES_JSON.toLocal8Bit());
    }

    void unwritable_folder_is_reported_by_path()
    {
        // A plain file at this path makes creating the folder fail even for root, whom read-only
        // permissions would not stop.
        write_file(config(), "a file where the folder should be");
        const QStringList problems = prepare_config_folder(config());
        QVERIFY(!problems.isEmpty());
        QVERIFY(problems.first().contains(config()));
    }

    void clean_argument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/a/b.py" << "/a/b.py";
        QTest::newRow("backslashes") << "/a\\b.py" << "/a/b.py";
        QTest::newRow("quoted") << "\"/a b/c.py\"" << "/a b/c.py";
        // A quote inside a name is dropped only when no file has the name as given: this one
        // becomes "/ab.py", while x"y.sh below exists and keeps its quote.
        QTest::newRow("quote inside, no such file") << "/a\"b.py" << "/ab.py";
        QTest::newRow("relative") << "sub/c.py" << "BASE/sub/c.py";
        QTest::newRow("relative with dots") << "./sub/../c.py" << "BASE/c.py";
        QTest::newRow("existing name with a quote") << "x\"y.sh" << "BASE/x\"y.sh";
        QTest::newRow("empty") << "" << "";
    }
    void clean_argument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, path);
        // Both x"y.sh and xy.sh exist: the name as given wins.
        write_file(dir.path() + "/x\"y.sh", "");
        write_file(dir.path() + "/xy.sh", "");
        QCOMPARE(tavri::clean_argument(argument, dir.path()), QString(path).replace("BASE", dir.path()));
    }

    void classify_argument()
    {
        write_file(dir.path() + "/p/.tavriproject", "{}");
        write_file(dir.path() + "/r.hl", "");
        write_file(dir.path() + "/f.py", "");
        // A folder whose name looks like a source file: the kind depends on what is on disk as
        // well as on the name, so this and a missing file are both ignored.
        QDir().mkpath(dir.path() + "/folder.py");
        QCOMPARE(tavri::classify_argument(dir.path() + "/p/.tavriproject"), ArgumentKind::Project);
        QCOMPARE(tavri::classify_argument(dir.path() + "/r.hl"), ArgumentKind::RuleFile);
        QCOMPARE(tavri::classify_argument(dir.path() + "/f.py"), ArgumentKind::File);
        QCOMPARE(tavri::classify_argument(dir.path() + "/folder.py"), ArgumentKind::Ignored);
        QCOMPARE(tavri::classify_argument(dir.path() + "/missing.py"), ArgumentKind::Ignored);
        QCOMPARE(highlight_maker_title("/a/b/python.hl"), QString("python.hl - Tavri highlight maker"));
        QCOMPARE(highlight_maker_title("x.hl"), QString("x.hl - Tavri highlight maker"));
    }

    void command_line_data()
    {
        // What the reading gives: "help", "version", "error: <part of the message>", or the files
        // as "argument@line" (blank-separated) with " [no extensions]" when asked.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("result");
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("files in order") << QStringList{"a.py", "b.json"} << "a.py@0 b.json@0";
        QTest::newRow("help") << QStringList{"a.py", "--help", "--bogus"} << "help";
        QTest::newRow("short help") << QStringList{"-h"} << "help";
        QTest::newRow("version") << QStringList{"--version"} << "version";
        QTest::newRow("unknown long option") << QStringList{"a.py", "--bogus"} << "error: unknown option '--bogus'";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "error: unknown option '-x'";
        QTest::newRow("value on a flag") << QStringList{"--no-extensions=1"} << "error: unknown option";
        QTest::newRow("no extensions") << QStringList{"--no-extensions", "a.py"} << "a.py@0 [no extensions]";
        QTest::newRow("line before a file") << QStringList{"+120", "a.py", "b.py"} << "a.py@120 b.py@0";
        QTest::newRow("line zero is the first") << QStringList{"+0", "a.py"} << "a.py@1";
        // The number is held at 2147483647, the largest 32-bit int, so a line too big for the type
        // neither overflows nor turns into an error.
        QTest::newRow("huge line is the last") << QStringList{"+99999999999999", "a.py"} << "a.py@2147483647";
        QTest::newRow("line with nothing after") << QStringList{"a.py", "+3"} << "error: '+3' is not followed";
        QTest::newRow("plus without digits is a name") << QStringList{"+x", "+"} << "+x@0 +@0";
        QTest::newRow("after -- everything is a name")
            << QStringList{"--", "-x", "--help", "+3", "--"} << "-x@0 --help@0 +3@0 --@0";
        // The pending line survives "--", which only ends the options, and goes to the next name.
        QTest::newRow("line then -- then a dash name") << QStringList{"+7", "--", "-x"} << "-x@7";
        QTest::newRow("lone dash is a name") << QStringList{"-"} << "-@0";
        // Qt's own options are accepted and skipped. "-platform" takes the next argument as its
        // value, so "offscreen" is not a file; with "=" the value is in the same argument, and
        // "-reverse" has none.
        QTest::newRow("Qt option with its value") << QStringList{"-platform", "offscreen", "a.py"} << "a.py@0";
        QTest::newRow("Qt option, two dashes and =") << QStringList{"--style=Fusion", "-reverse", "a.py"} << "a.py@0";
        QTest::newRow("Qt option missing its value") << QStringList{"a.py", "-style"} << "error: option '-style' needs a value";
    }
    void command_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, result);
        const CommandLine line = parse_command_line(arguments);
        switch (line.action) {
        case CommandLine::Action::Help:
            QCOMPARE(QString("help"), result);
            break;
        case CommandLine::Action::Version:
            QCOMPARE(QString("version"), result);
            break;
        case CommandLine::Action::Error:
            // mid(7) cuts off "error: ", and the rest need only occur in the message: for
            // "--no-extensions=1" the words "unknown option" are enough. A row that expected files
            // or help fails at startsWith().
            QVERIFY2(result.startsWith("error: ") && line.error.contains(result.mid(7)), qPrintable(line.error));
            break;
        case CommandLine::Action::Start: {
            QStringList files;
            for (const auto& [name, number] : line.files)
                files.append(name + '@' + QString::number(number));
            QCOMPARE(files.join(' ') + (line.no_extensions ? " [no extensions]" : ""), result);
            break;
        }
        }
    }

    void help_names_every_option()
    {
        for (const char* option : {"--help", "--version", "--no-extensions", "--", "+LINE", "FILE:LINE"})
            QVERIFY2(help_text().contains(QString::fromLatin1(option)), option);
        QVERIFY(help_text().startsWith(usage_line()));
    }

    void file_and_line_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("given_line");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");
        QTest::newRow("plain file") << "f.py" << 0 << "BASE/f.py" << 0;
        QTest::newRow("line from +N") << "f.py" << 5 << "BASE/f.py" << 5;
        QTest::newRow("name:line") << "f.py:120" << 0 << "BASE/f.py" << 120;
        QTest::newRow("absolute name:line") << "BASE/f.py:3" << 0 << "BASE/f.py" << 3;
        QTest::newRow("name:0 is the first line") << "f.py:0" << 0 << "BASE/f.py" << 1;
        // Both g.py and g.py:7 exist here, and a file with the whole name takes precedence, so no
        // line is split off.
        QTest::newRow("a file of the whole name wins") << "g.py:7" << 0 << "BASE/g.py:7" << 0;
        QTest::newRow("+N keeps the colon in the name") << "f.py:9" << 2 << "BASE/f.py:9" << 2;
        // The number is split off only if the shorter name is an existing file; otherwise the
        // argument is kept whole and no line is set.
        QTest::newRow("missing file, no line") << "missing.py:4" << 0 << "BASE/missing.py:4" << 0;
        QTest::newRow("not a number") << "f.py:x" << 0 << "BASE/f.py:x" << 0;
        QTest::newRow("column is not read") << "f.py:3:4" << 0 << "BASE/f.py:3:4" << 0;
        QTest::newRow("empty") << "" << 0 << "" << 0;
    }
    void file_and_line()
    {
        QFETCH(QString, argument);
        QFETCH(int, given_line);
        QFETCH(QString, path);
        QFETCH(int, line);
        write_file(dir.path() + "/f.py", "");
        write_file(dir.path() + "/g.py", "");
        write_file(dir.path() + "/g.py:7", "");
        const OpenTarget target = resolve_argument(QString(argument).replace("BASE", dir.path()), given_line, dir.path());
        QCOMPARE(target.path, QString(path).replace("BASE", dir.path()));
        QCOMPARE(target.line, line);
    }

    void styles_are_regular_qss_files()
    {
        const QString styles = dir.path() + "/styles";
        write_file(styles + "/Dark.qss", "QWidget {}");
        write_file(styles + "/notes.txt", "x");
        // Only regular files ending in .qss count: this folder and notes.txt are left out, which
        // leaves one entry named after its file without the suffix.
        QDir().mkpath(styles + "/folder.qss");
        const StyleTable table = load_styles(styles);
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.first().first, QString("Dark"));
        QCOMPARE(table.first().second, QString("QWidget {}"));
        QVERIFY(load_styles(dir.path() + "/none").isEmpty());
        // Images beside a sheet are found wherever the program was started.
        write_file(styles + "/Dark.qss", "QSpinBox::up-arrow { image: url(\"./up.xpm\"); } QLabel { image: url(\"/abs.xpm\"); }");
        // Relative url() paths are resolved against the sheet's own folder at loading, so
        // "./up.xpm" becomes an absolute path while "/abs.xpm" is left as it is.
        QCOMPARE(load_styles(styles).first().second,
                 "QSpinBox::up-arrow { image: url(\"" + styles + "/up.xpm\"); } QLabel { image: url(\"/abs.xpm\"); }");
    }

    void settings_keep_their_types()
    {
        {
            // The inner block ends the group's life, which writes pending values, before the
            // second settings object reads under the same name.
            auto group = open_group("RoundTrip");
            group->setValue("Tab size", 7);
            group->setValue("Font", QFont("Monospace", 13));
            group->setValue("Geometry", QRect(10, 20, 800, 600));
            write_int_list(*group, "Splitter", {215, 775, 10});
            group->setValue("Broken", "abc");
        }
        QSettings fresh("Tavri", "RoundTrip");
        QCOMPARE(read_int(fresh, "Tab size"), std::optional<int>(7));
        QCOMPARE(read_font(fresh, "Font")->family(), QString("Monospace"));
        QCOMPARE(read_font(fresh, "Font")->pointSize(), 13);
        QCOMPARE(read_rect(fresh, "Geometry"), std::optional<QRect>(QRect(10, 20, 800, 600)));
        QCOMPARE(read_int_list(fresh, "Splitter"), std::optional<QList<int>>(QList<int>{215, 775, 10}));
        // "abc" reads as nothing, just like a key that is absent, so one fallback can serve both
        // cases. The list and the rectangle treat a value of the wrong kind the same way.
        QCOMPARE(read_int(fresh, "Broken"), std::nullopt);
        QCOMPARE(read_int(fresh, "Absent"), std::nullopt);
        QCOMPARE(read_int_list(fresh, "Broken"), std::nullopt);
        QCOMPARE(read_rect(fresh, "Broken"), std::nullopt);
    }

    void text_table_is_whole()
    {
        // The exact count makes a lost text show up, and a new entry needs this number changed
        // too. The loop then checks the strings of each entry and names the key when one is empty.
        QCOMPARE(int(text_table().size()), 133);
        for (const TextEntry& entry : text_table())
            for (const QString& s : entry.strings)
                QVERIFY2(!s.isEmpty(), entry.key);
        QCOMPARE(text("tab_size", "de"), QString("Tab-Größe: "));
        QCOMPARE(text("close_btn", "de"), text("delete_btn", "de"));
        QCOMPARE(text("file_menu", "xx"), QString("File"));
        QCOMPARE(text_all("cancel_btn"), QStringList({"Cancel", "Отмена", "Stornieren", "取消", "रद्द करना"}));
        // "ch" is a code the program knows, while "zh" is not and falls back to English, as "xx"
        // does with text() above.
        QCOMPARE(effective_language("ch"), QString("ch"));
        QCOMPARE(effective_language("zh"), QString("en"));
    }
};

TAVRI_TEST_MAIN(TestStartup)
#include "test_startup.moc"
