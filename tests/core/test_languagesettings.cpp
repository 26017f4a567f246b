/*
 * Exercises the helpers behind the language settings on real files: comparing records, splitting
 * typed formats, reading and writing command history, naming and writing starter rule files,
 * resetting the default rules and saving the registry. Before each test function or data row,
 * init() makes a new config folder and empties the trash folder that the tests share. The file
 * tests put known bytes into rules(), call the function, then read back both the rule folder and
 * trash_files() to see what was replaced and what was kept. One test points XDG_DATA_HOME
 * elsewhere and has to put it back, since trash_files() is computed from the same setting.
 */
#include "defaults.h"
#include "fileops.h"
#include "functions.h"
#include "languageregistry.h"
#include "languagesettings.h"
#include "tavritest.h"

#include <QDir>
#include <QStandardPaths>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

class TestLanguageSettings : public QObject {
    Q_OBJECT

    QString config;
    QString rules() const { return config + "/highlights"; }
    // Asked anew on each call, so it follows XDG_DATA_HOME on Linux. Files in the trash are
    // expected here under their own names.
    static QString trash_files()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees files from the row before.
    void init()
    {
        // Inside the temporary home, so the desktop trash serves it.
        static int n = 0;
        // The counter is raised before use, so the folders are config1, config2 and so on, each
        // with its own .Tavri inside.
        config = QDir::homePath() + QStringLiteral("/config%1/.Tavri").arg(++n);
        QVERIFY(QDir().mkpath(rules()));
        // The trash lies outside the numbered config folders. A lua.hl left there by an earlier
        // test would upset the checks that the trash holds no such file.
        QDir(trash_files()).removeRecursively();
    }

    // The key names the one member that is changed in the copy; an empty key changes nothing, so
    // the two records must be the same.
    void records_compare_key_by_key_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("same");
        QTest::newRow("identical") << "" << true;
        QTest::newRow("highlight") << "highlight" << false;
        QTest::newRow("formats reordered") << "order" << false;
        QTest::newRow("start") << "start" << false;
        QTest::newRow("debug") << "debug" << false;
        QTest::newRow("extra members are not compared") << "extra" << true;
    }
    void records_compare_key_by_key()
    {
        QFETCH(QString, key);
        QFETCH(bool, same);
        const LanguageRecord a{"/h/lua.hl", {"lua", "luac"}, "lua \"{filename}\"", ""};
        LanguageRecord b = a;
        if (key == "highlight")
            b.highlight += "x";
        // The same two formats in another order make a different record: the lists are compared
        // place by place, not as sets.
        if (key == "order")
            b.file_formats = {"luac", "lua"};
        if (key == "start")
            b.start_command = "";
        // One blank against an empty command already counts as a difference, so commands are
        // compared without trimming.
        if (key == "debug")
            b.debug_command = " ";
        if (key == "extra")
            b.extra["note"] = "kept";
        QCOMPARE(same_record(a, b), same);
    }

    void formats_split_at_white_space_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("two words") << "py pyw" << QStringList{"py", "pyw"};
        QTest::newRow("runs of white space") << "  py \t\n pyw  " << QStringList{"py", "pyw"};
        // Only white space separates. "c, h,cpp" has one blank, so it gives two formats, and the
        // commas stay inside them.
        QTest::newRow("commas stay") << "c, h,cpp" << QStringList{"c,", "h,cpp"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blanks") << "   " << QStringList{};
        // U+00A0 separates like an ordinary blank, while dots are kept both inside a format and in
        // front of it.
        QTest::newRow("no-break space and dots") << QString("tar.gz\u00a0.h") << QStringList{"tar.gz", ".h"};
    }
    void formats_split_at_white_space()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, formats);
        QCOMPARE(split_formats(typed), formats);
    }

    // Both parts are quoted, so a program path or a file name with blanks stays one argument.
    void executable_template_quotes_path_and_placeholder()
    {
        QCOMPARE(executable_template("C:/Tools/run.exe"), QString("\"C:/Tools/run.exe\" \"{filename}\""));
    }

    // The text is taken whole or not at all: if one member is missing or has the wrong type, both
    // lists come back empty, even when the other member could be read.
    void history_reads_only_its_own_form_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("debug");
        QTest::newRow("valid") << "{\"start_command\": [\"a\", \"b\"], \"debug_command\": [\"c\"]}" << QStringList{"a", "b"}
                               << QStringList{"c"};
        QTest::newRow("empty lists") << "{\"start_command\": [], \"debug_command\": []}" << QStringList{}
                                     << QStringList{};
        QTest::newRow("absent") << "" << QStringList{} << QStringList{};
        QTest::newRow("not JSON") << "{start_command: [" << QStringList{} << QStringList{};
        QTest::newRow("an array") << "[\"a\"]" << QStringList{} << QStringList{};
        // The start list is well formed here, yet it is dropped too because debug_command is
        // absent.
        QTest::newRow("a member missing") << "{\"start_command\": [\"a\"]}" << QStringList{} << QStringList{};
        QTest::newRow("a text for a list") << "{\"start_command\": \"a\", \"debug_command\": []}" << QStringList{}
                                           << QStringList{};
        // One number among the texts empties the whole result; "a" is not kept on its own.
        QTest::newRow("a number in a list") << "{\"start_command\": [\"a\", 1], \"debug_command\": []}"
                                            << QStringList{} << QStringList{};
        // A hundred thousand open brackets must end in empty lists like other unusable text, not
        // in a crash from deep recursion.
        QTest::newRow("deep nesting") << QString(100000, '[') << QStringList{} << QStringList{};
        QTest::newRow("escaped text") << "{\"start_command\": [\"\\u0444 \\\"{filename}\\\"\"], \"debug_command\": [\"\"]}"
                                      << QStringList{QString::fromUtf8("ф \"{filename}\"")} << QStringList{""};
    }
    void history_reads_only_its_own_form()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, start);
        QFETCH(QStringList, debug);
        const CommandHistory history = parse_command_history(stored);
        QCOMPARE(history.start_command, start);
        QCOMPARE(history.debug_command, debug);
    }

    void history_is_written_compactly_and_reads_back()
    {
        const CommandHistory history{{QString::fromUtf8("lua \"{filename}\""), "ф"}, {""}};
        const QString text = command_history_text(history);
        const QString expected = "{\"start_command\": [\"lua \\\"{filename}\\\"\", \"\\u0444\"], \"debug_command\": [\"\"]}";
        QCOMPARE(text, expected);
        QCOMPARE(parse_command_history(text), history);
        // An empty history still writes both members, because the reader refuses a text that lacks
        // one.
        QCOMPARE(command_history_text({}), QString("{\"start_command\": [], \"debug_command\": []}"));
    }

    void distinct_texts_keep_first_appearance()
    {
        // The empty text is a value like the others: it is kept once, at its first place, after
        // "b".
        QCOMPARE(distinct_texts({"a", "b", "a", "", "b", ""}), (QStringList{"a", "b", ""}));
    }

    // Names are lowered and made fit for one file inside the rule folder. In "../x" the leading
    // dots become one underscore and the slash another, giving "__x"; a single leading or trailing
    // dot is dropped instead.
    void starter_names_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Lua" << "lua.hl";
        QTest::newRow("blank and plus") << "Visual C++" << "visual c++.hl";
        QTest::newRow("parent folder") << "../x" << "__x.hl";
        QTest::newRow("backslashes") << "..\\..\\x" << "____x.hl";
        QTest::newRow("drive") << "C:\\evil" << "c__evil.hl";
        QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd.hl";
        QTest::newRow("only dots") << ".." << "_.hl";
        QTest::newRow("leading dot") << ".hidden" << "hidden.hl";
        QTest::newRow("trailing dot") << "lang." << "lang.hl";
        QTest::newRow("refused characters") << "a*b?c\"d<e>f|g\th" << "a_b_c_d_e_f_g_h.hl";
        QTest::newRow("device name") << "CON" << "_con.hl";
        // The device name is recognised before the first dot, so "nul.x" needs the underscore just
        // as "CON" does.
        QTest::newRow("device name with dot") << "nul.x" << "_nul.x.hl";
        QTest::newRow("nothing left") << " . " << "language.hl";
        QTest::newRow("empty") << "" << "language.hl";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Язык") << QString::fromUtf8("язык.hl");
        // The limit of 80 characters applies to the name without its ending, so the full file name
        // has 83.
        QTest::newRow("too long") << QString(300, 'A') << QString(80, 'a') + ".hl";
    }
    void starter_names()
    {
        QFETCH(QString, language);
        QFETCH(QString, file);
        const QString name = starter_rule_file_name(language);
        QCOMPARE(name, file);
        // With an empty registry no other language can claim the file, so the path must use the
        // plain name without a number.
        const QString path = starter_rule_path(config, language, LanguageRegistry());
        QCOMPARE(path, rules() + "/" + file);
        // These two checks catch a name that would leave the folder: a slash or a ".." part left
        // in it would change the parent folder or the cleaned path.
        QCOMPARE(QFileInfo(path).absolutePath(), rules());
        QCOMPARE(QDir::cleanPath(path), path);
    }

    void starter_path_avoids_another_language_s_rule_file()
    {
        LanguageRegistry registry;
        for (const LanguageEntry& entry : LanguageRegistry::builtin_entries(config))
            registry.set(entry.name, entry.record);
        registry.set("python", LanguageRecord{});
        // The record of "python" is empty, but python.hl still counts as taken among the built-in
        // entries, so the search goes on with "-2". Once Python2 names that file, the next free
        // number is 3.
        QCOMPARE(starter_rule_path(config, "python", registry), rules() + "/python-2.hl");
        registry.set("Python2", LanguageRecord{rules() + "/python-2.hl", {}, "", ""});
        QCOMPARE(starter_rule_path(config, "python", registry), rules() + "/python-3.hl");
        // The language's own record naming the file is no reason to move on.
        registry.set("Lua", LanguageRecord{rules() + "/lua.hl", {}, "", ""});
        QCOMPARE(starter_rule_path(config, "Lua", registry), rules() + "/lua.hl");
    }

    void starter_file_is_the_one_grey_rule()
    {
        const QString path = rules() + "/lua.hl";
        QString error;
        QVERIFY2(write_starter_rule_file(path, &error), qPrintable(error));
        // The comparison is byte for byte, so the file ends right after the semicolon without a
        // line break.
        QCOMPARE(read_file(path), QByteArray("[A-Za-z0-9]+ = {\"foreground\": [127, 127, 127]};"));
        // Writing it again over the same text moves nothing to the trash.
        QVERIFY(write_starter_rule_file(path));
        QVERIFY(!QFileInfo::exists(trash_files() + "/lua.hl"));
    }

    void starter_file_keeps_a_different_file_in_the_trash()
    {
        const QString path = rules() + "/lua.hl";
        write_file(path, "mine = {};\n");
        // The text differs from the starter rule, so the old file must be in the trash before the
        // new one takes its name; otherwise the user's rules would be lost.
        QVERIFY(write_starter_rule_file(path));
        QCOMPARE(read_file(path), STARTER_RULE.toUtf8());
        QCOMPARE(read_file(trash_files() + "/lua.hl"), QByteArray("mine = {};\n"));
    }

    void starter_file_into_a_missing_folder_and_onto_a_folder()
    {
        QDir(rules()).removeRecursively();
        // The rule folder was just removed, so the writer has to create it before it can write the
        // file.
        QVERIFY(write_starter_rule_file(rules() + "/lua.hl"));
        QVERIFY(QFileInfo(rules() + "/lua.hl").isFile());
        // The inner folder makes dir.hl non-empty. If the failed write had removed or moved the
        // folder, the last check would show it.
        QVERIFY(QDir().mkpath(rules() + "/dir.hl/inside"));
        QString error;
        QVERIFY(!write_starter_rule_file(rules() + "/dir.hl", &error));
        QVERIFY(error.contains("dir.hl"));
        QVERIFY(QFileInfo(rules() + "/dir.hl/inside").isDir());
    }

    // Sets up the cases side by side: an edited default, one equal to its default, an empty one,
    // defaults that are absent, and a rule file that is not among the defaults.
    void reset_keeps_edited_rule_files_in_the_trash()
    {
        write_file(rules() + "/python.hl", "edited = {};");
        write_file(rules() + "/json.hl", DEFAULT_RULES_JSON.toUtf8());
        // An empty file also differs from its default, so it goes to the trash as an edited one
        // does.
        write_file(rules() + "/php.hl", "");
        write_file(rules() + "/lua.hl", "other = {};");
        QCOMPARE(reset_rule_files(config), QStringList());
        for (const QString& name : DEFAULT_RULE_FILES())
            QCOMPARE(read_file(rules() + "/" + name), default_rule_text(name).toUtf8());
        QCOMPARE(read_file(trash_files() + "/python.hl"), QByteArray("edited = {};"));
        QCOMPARE(read_file(trash_files() + "/php.hl"), QByteArray());
        // json.hl already held the default text and html.hl did not exist, so neither left
        // anything to keep.
        QVERIFY(!QFileInfo::exists(trash_files() + "/json.hl"));
        QVERIFY(!QFileInfo::exists(trash_files() + "/html.hl"));
        QCOMPARE(read_file(rules() + "/lua.hl"), QByteArray("other = {};"));
    }

    void reset_without_a_trash_keeps_files_beside()
    {
        // A data folder that cannot be made leaves no trash to use.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // No folder can be made under /proc, so the trash location derived from this variable
        // cannot be created.
        qputenv("XDG_DATA_HOME", "/proc/tavri-no-trash");
        write_file(rules() + "/python.hl", "first = {};");
        QCOMPARE(reset_rule_files(config), QStringList());
        write_file(rules() + "/python.hl", "second = {};");
        // The first reset took the name python.hl.old. The second must not overwrite it, so its
        // copy becomes python.hl.old-2.
        QCOMPARE(reset_rule_files(config), QStringList());
        // A null array means the variable was unset, which differs from set but empty. Restoring
        // it matters to the later tests, whose trash_files() reads it again.
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(read_file(rules() + "/python.hl.old"), QByteArray("first = {};"));
        QCOMPARE(read_file(rules() + "/python.hl.old-2"), QByteArray("second = {};"));
        QCOMPARE(read_file(rules() + "/python.hl"), DEFAULT_RULES_PYTHON.toUtf8());
    }

    void a_refused_registry_file_is_kept_before_the_first_write()
    {
        const QString file = config + "/languages.json";
        const QByteArray refused = "{\"Mine\": {\"highlight\": \"\"}}";
        write_file(file, refused);
        LanguageRegistry registry;
        // Loading only marks the file as refused and leaves its bytes alone; the user's text is
        // moved at the first write.
        QVERIFY(!registry.load(file, config).file_usable);
        QVERIFY(registry.file_refused);
        QCOMPARE(read_file(file), refused);
        registry.set("Lua", LanguageRecord{});
        QString error;
        // The registry is passed twice. A successful write clears file_refused, which is checked
        // next.
        QVERIFY2(write_languages(registry, registry, file, &error), qPrintable(error));
        QVERIFY(!registry.file_refused);
        QCOMPARE(read_file(trash_files() + "/languages.json"), refused);
        QCOMPARE(read_file(file), registry.to_json_text());
        // Later writes replace the file as usual.
        registry.remove("Lua");
        QVERIFY(write_languages(registry, registry, file));
        QCOMPARE(read_file(file), registry.to_json_text());
        // Still a single entry: the second write replaced the languages.json made by the program
        // without sending it to the trash.
        QCOMPARE(QDir(trash_files()).entryList(QDir::Files), QStringList{"languages.json"});
    }

    void autorun_entry_is_quoted()
    {
        const QString entry = autorun_entry("C:/Program Files/Tavri/tavri.exe");
        // The path contains a blank, so the entry needs the quotes; the separators are those of
        // the platform.
        QCOMPARE(entry, "\"" + QDir::toNativeSeparators("C:/Program Files/Tavri/tavri.exe") + "\"");
#ifndef Q_OS_WIN
        // No start-up list here: nothing is written anywhere.
        const QStringList before = QDir(QDir::homePath() + "/.config").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Both calls report success although there is nothing to change, and the equal listings of
        // .config show that no entry was added or removed.
        QVERIFY(set_autorun(true));
        QVERIFY(set_autorun(false));
        QCOMPARE(QDir(QDir::homePath() + "/.config").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
#endif
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
TAVRI_TEST_MAIN(TestLanguageSettings)
#include "test_languagesettings.moc"
