/*
 * Checks the language registry mainly through its file: loading, adding missing built-ins,
 * rewriting, lookup by file name and filter texts, along with the JSON helpers. Each test gets its
 * own config folder path, which cleanup removes afterwards. A typical test writes a registry file
 * or leaves it out, calls load, and compares the report with the names in memory and the bytes
 * left on disk. A file that can't be used must stay as it was, while the built-ins are still there
 * in memory.
 */
#include "defaults.h"
#include "functions.h"
#include "jsontext.h"
#include "languageregistry.h"
#include "fileops.h"
#include "tavritest.h"

#include <sys/stat.h>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// 0x5b and 0x5d are the square brackets, so highlight becomes 50,000 arrays inside one another.
// The braces and brackets all match, which leaves the depth, the type of highlight and the absent
// members as grounds for refusal.
QByteArray deeply_nested_registry()
{
    return QByteArray("{\"Go\": {\"highlight\": ") + QByteArray(50000, 0x5b) + QByteArray(50000, 0x5d) + "}}";
}

// "Café" in Latin-1: not text in the system's UTF-8.
QByteArray latin1_registry()
{
    // In UTF-8, 0xe9 opens a three-byte sequence, but a quote follows it here. The record itself
    // has all four members, so the encoding alone makes the file unusable.
    return QByteArray("{\"Caf") + char(0xe9)
           + "\": {\"highlight\": \"\", \"file_formats\": [], \"start_command\": \"\", \"debug_command\": \"\"}}";
}

}  // namespace

class TestRegistry : public QObject {
    Q_OBJECT

    QString config;
    QString file() const { return config + "/languages.json"; }

    // The expected text is spelled out by hand, so the writer isn't checked against itself. The
    // highlight paths hold the config folder, which goes in unescaped; the comparison therefore
    // needs a temporary path with no characters that JSON escapes.
    QByteArray builtin_json() const
    {
        const QByteArray c = config.toUtf8();
        return "{\"Python\": {\"highlight\": \"" + c + "/highlights/python.hl\", \"file_formats\": [\"py\", "
               "\"pyw\", \"pyi\"], \"start_command\": \"python \\\"{filename}\\\"\", \"debug_command\": "
               "\"python -m pdb \\\"{filename}\\\"\"}, \"Html\": {\"highlight\": \"" + c + "/highlights/html.hl\", "
               "\"file_formats\": [\"htm\", \"html\"], \"start_command\": \"start \\\"\\\" \\\"{filename}\\\"\", "
               "\"debug_command\": \"\"}, \"JSON\": {\"highlight\": \"" + c + "/highlights/json.hl\", "
               "\"file_formats\": [\"json\"], \"start_command\": \"\", \"debug_command\": \"\"}, \"PHP\": "
               "{\"highlight\": \"" + c + "/highlights/php.hl\", \"file_formats\": [\"php\"], \"start_command\": "
               "\"php \\\"{filename}\\\"\", \"debug_command\": \"\"}}";
    }

private Q_SLOTS:
    void init()
    {
        static int n = 0;
        // The process id keeps test programs running at the same time apart, and the counter
        // separates the tests and rows within one. The folder is only cleared here, not created.
        config = QDir::tempPath() + QStringLiteral("/tavri-registry-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
        QDir(config).removeRecursively();
    }
    void cleanup() { QDir(config).removeRecursively(); }

    void first_start_writes_builtins_byte_exact()
    {
        LanguageRegistry registry;
        // An absent file is no problem: load makes the folder and file itself. All four built-ins
        // go out in a single rewrite.
        const auto report = registry.load(file(), config);
        QVERIFY(report.problems.isEmpty());
        QCOMPARE(report.rewrites, 1);
        QCOMPARE(registry.names(), QStringList({"Python", "Html", "JSON", "PHP"}));
        QCOMPARE(read_file(file()), builtin_json());
    }

    void missing_builtins_are_appended_one_rewrite_each()
    {
        // JSON is the only built-in not in this file, so it is added behind the five languages
        // already there. Their order stays, and so do the user's own values, such as py3 for
        // Python.
        write_file(file(), R"J({"Rust": {"highlight": "", "file_formats": ["rs"], "start_command": "cargo run", "debug_command": ""}, "Python": {"highlight": "x.hl", "file_formats": ["py"], "start_command": "py3", "debug_command": ""}, "C": {"highlight": "", "file_formats": ["h"], "start_command": "", "debug_command": ""}, "Html": {"highlight": "", "file_formats": [], "start_command": "", "debug_command": ""}, "PHP": {"highlight": "", "file_formats": [], "start_command": "", "debug_command": ""}})J");
        LanguageRegistry registry;
        const auto report = registry.load(file(), config);
        QCOMPARE(report.rewrites, 1);
        QCOMPARE(registry.names(), QStringList({"Rust", "Python", "C", "Html", "PHP", "JSON"}));
        QCOMPARE(registry.find("Python")->start_command, QString("py3"));
        LanguageRegistry again;
        // The first load has saved the added language, so a second one finds nothing to add and
        // doesn't write.
        QCOMPARE(again.load(file(), config).rewrites, 0);
        QCOMPARE(again.names(), registry.names());
    }

    void unusable_file_is_left_alone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // One incomplete record makes the whole file unusable; it isn't skipped on its own.
        QTest::newRow("record lacks keys") << QByteArray(R"J({"Go": {"highlight": ""}})J");
        QTest::newRow("formats not a list") << QByteArray(R"J({"Go": {"highlight": "", "file_formats": "go", "start_command": "", "debug_command": ""}})J");
        // An empty file differs from an absent one: it is reported and left alone, not filled with
        // the built-ins.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("nested 50,000 deep") << deeply_nested_registry();
        QTest::newRow("not valid UTF-8") << latin1_registry();
        // One byte over the limit. Spaces alone wouldn't parse either, so the row shows the
        // refusal but not which check made it.
        QTest::newRow("larger than a registry can be") << QByteArray(tavri::MAX_OWN_FILE_SIZE + 1, ' ');
        QTest::newRow("a FIFO") << QByteArray("fifo");
    }
    void unusable_file_is_left_alone()
    {
        QFETCH(QByteArray, contents);
        if (contents == "fifo") {
            // mkfifo doesn't create parent folders, and init has removed this one.
            QDir().mkpath(QFileInfo(file()).path());
            QVERIFY(::mkfifo(QFile::encodeName(file()).constData(), 0600) == 0);
            contents.clear();
        } else {
            write_file(file(), contents);
        }
        LanguageRegistry registry;
        const auto report = registry.load(file(), config);
        QVERIFY(!report.file_usable);
        QCOMPARE(report.rewrites, 0);
        QCOMPARE(report.problems.size(), 1);
        QVERIFY(report.problems.first().contains(file()));
        // The built-ins are usable in memory although nothing was saved.
        QCOMPARE(registry.names(), QStringList({"Python", "Html", "JSON", "PHP"}));
        // A FIFO is not a regular file, so the comparison is skipped for it; reading it would
        // block.
        if (QFileInfo(file()).isFile())
            QCOMPARE(read_file(file()), contents);
        QFile::remove(file());
    }

    // A UTF-8 byte-order mark before the object: the members are read, as the whole parse reads it.
    void object_members_after_a_byte_order_mark()
    {
        const QByteArray text = QByteArray("\xEF\xBB\xBF") + R"J( {"a": 1, "b": [2], "a": 3})J";
        QString error;
        const auto members = tavri::parse_json_object_members(text, &error);
        QVERIFY2(members, qPrintable(error));
        // Three members are written but "a" comes twice: it keeps its first place and takes its
        // last value, which leaves a = 3 and b = [2].
        QCOMPARE(members->size(), size_t(2));
        QCOMPARE((*members)[0].first, std::string("a"));
        QCOMPARE((*members)[0].second.dump(), std::string("3"));
        QVERIFY(tavri::parse_json(text)->is_object());
    }

    void a_large_registry_keeps_its_order_and_a_repeated_name_its_first_place()
    {
        QByteArray text = "{";
        for (int i = 0; i < 50000; ++i)
            text += "\"L" + QByteArray::number(i) + "\": {\"highlight\": \"\", \"file_formats\": [\"x" + QByteArray::number(i)
                    + "\"], \"start_command\": \"\", \"debug_command\": \"\"}, ";
        // L1 comes a second time after L49999, now with the format "again" in place of "x1".
        text += "\"L1\": {\"highlight\": \"\", \"file_formats\": [\"again\"], \"start_command\": \"\", \"debug_command\": \"\"}}";
        write_file(file(), text);
        LanguageRegistry registry;
        const auto report = registry.load(file(), config);
        QVERIFY(report.file_usable);
        const QStringList names = registry.names();
        // 50,000 names plus the four built-ins that load appends; the repeated L1 adds none.
        QCOMPARE(names.size(), 50004);
        QCOMPARE(names[0], QString("L0"));
        QCOMPARE(names[1], QString("L1"));
        QCOMPARE(names[49999], QString("L49999"));
        QCOMPARE(registry.entries()[1].record.file_formats, QStringList{"again"});
    }

    void extra_members_and_non_ascii_survive_a_rewrite()
    {
        LanguageRegistry registry;
        LanguageRecord record;
        record.file_formats = {"ру"};
        // The string holds a quote, a backslash, a tab and a character above 16 bits, so it needs
        // three short escapes and a surrogate pair.
        record.start_command = "echo \"\\\t😀";
        // Members beyond the four known ones are kept in extra and written after them.
        record.extra["note"] = "kept";
        registry.set(QStringLiteral("Язык"), record);
        // write doesn't create the folder, as failed_write_keeps_old_file shows, so it has to
        // exist first.
        QDir().mkpath(config);
        QCOMPARE(registry.to_json_text(),
                 QByteArray("{\"\\u042f\\u0437\\u044b\\u043a\": {\"highlight\": \"\", \"file_formats\": [\"\\u0440\\u0443\"], \"start_command\": \"echo \\\"\\\\\\t\\ud83d\\ude00\", \"debug_command\": \"\", \"note\": \"kept\"}}"));
        QVERIFY(registry.write(file()));
        LanguageRegistry reread;
        // load also appends the built-ins to this file, so only the one record is compared, not
        // the list of names.
        reread.load(file(), config);
        QCOMPARE(*reread.find(QStringLiteral("Язык")), record);
    }

    void lookup_by_file_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        QTest::newRow("python") << "/a/b/x.py" << "Python";
        // Extensions are matched case-sensitively, so .PY isn't Python.
        QTest::newRow("capitals") << "/a/X.PY" << "";
        // Only the part after the last dot counts: gz, not tar.gz.
        QTest::newRow("double extension") << "/a/x.tar.gz" << "Gzip";
        QTest::newRow("no dot in name") << "/a.py/README" << "";
        // C and Cpp both list h. Cpp was set later, so it wins; swapping the two set calls below
        // would change the answer.
        QTest::newRow("last match wins") << "/src/x.h" << "Cpp";
    }
    void lookup_by_file()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        LanguageRegistry registry;
        registry.reset_to_builtins(config);
        registry.set("C", {"", {"c", "h"}, "", "", Json::object()});
        registry.set("Gzip", {"", {"gz"}, "", "", Json::object()});
        registry.set("Cpp", {"", {"cpp", "h"}, "", "", Json::object()});
        const LanguageEntry* entry = registry.lookup_by_file(path);
        // No match gives a null pointer, which becomes an empty string to fit the table.
        QCOMPARE(entry ? entry->name : QString(), language);
    }

    void filters()
    {
        LanguageRegistry registry;
        registry.reset_to_builtins(config);
        // A language without formats still gets a filter, written as "(*.)".
        registry.set("Empty", {});
        QCOMPARE(update_filters(registry),
                 QStringList({"All Files (*.*)", "Python Files (*.py *.pyw *.pyi)", "Html Files (*.htm *.html)",
                              "JSON Files (*.json)", "PHP Files (*.php)", "Empty Files (*.)"}));
        // The dialog matches every name with the all-files entry, while it shows the same texts.
        QCOMPARE(dialog_name_filters("All Files (*.*);;Python Files (*.py *.pyw);;Plain"),
                 QString("All Files (*.*) (*);;Python Files (*.py *.pyw) (*.py *.pyw);;Plain"));
    }

    void failed_write_keeps_old_file()
    {
        LanguageRegistry registry;
        registry.reset_to_builtins(config);
        QString error;
        // init leaves no config folder, so the target's parent is missing and the write must fail
        // with the path in its error.
        QVERIFY(!registry.write(config + "/missing-folder/languages.json", &error));
        QVERIFY(error.contains("missing-folder"));
    }

    // Qt reads a U+FEFF at the start of UTF-8 text as a byte order mark and drops it; a JSON string
    // or name that starts with one must keep it through writing, reading and taking its text.
    void json_text_keeps_a_leading_feff_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("value") << QByteArray("\"\xEF\xBB\xBF python3 {filename}\"");
        // Here the mark comes as an escape, with a form feed after it, so the parser itself makes
        // the character.
        QTest::newRow("escaped value") << QByteArray("\"\\ufeff\\f\"");
        QTest::newRow("member name") << QByteArray("{\"\xEF\xBB\xBFName\": [\"\xEF\xBB\xBF.py\"]}");
    }
    void json_text_keeps_a_leading_feff()
    {
        QFETCH(QByteArray, document);
        const std::optional<tavri::Json> value = tavri::parse_json(document);
        QVERIFY(value);
        QVERIFY(tavri::parse_json(tavri::write_json(*value)) == value);
        // The writer gives the mark as an escape, so its raw bytes never stand at the start of a
        // text where Qt would drop them.
        QVERIFY(tavri::write_json(*value).contains("\\ufeff"));
        // In the object row, value->front() is the list stored under the name. The name itself is
        // covered by the equality check after writing and parsing.
        if (value->is_string())
            QCOMPARE(tavri::json_text(*value).front(), QChar(0xFEFF));
        else
            QCOMPARE(tavri::json_text_list(value->front())->front().front(), QChar(0xFEFF));
    }
};

TAVRI_TEST_MAIN(TestRegistry)
#include "test_registry.moc"
