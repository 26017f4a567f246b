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
        const QStringList words = lines[1].section(" = ", 0, 0).split('|');
        QCOMPARE(words.size(), 189);
        QCOMPARE(words.first(), QString("self"));
        QCOMPARE(words[1], QString("class"));
        QCOMPARE(words[34], QString("__build_class__"));
        QCOMPARE(words.last(), QString("ZeroDivisionError"));
        const QString string_entry = "(r|f|b|c|u|)(\"([^\"]*)\"|\'([^\']*)\') = {\"foreground\": [0, 240, 0]};";
        QCOMPARE(lines[11], string_entry);
        QCOMPARE(DEFAULT_RULES_PHP.split('\n')[2], DEFAULT_RULES_HTML.split('\n')[0]);
    }

    void existing_rule_files_are_never_overwritten()
    {
        write_file(config() + "/highlights/python.hl", "mine = {};");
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
        QDir().mkpath(dir.path() + "/folder.py");
        QCOMPARE(tavri::classify_argument(dir.path() + "/p/.tavriproject"), ArgumentKind::Project);
        QCOMPARE(tavri::classify_argument(dir.path() + "/r.hl"), ArgumentKind::RuleFile);
        QCOMPARE(tavri::classify_argument(dir.path() + "/f.py"), ArgumentKind::File);
        QCOMPARE(tavri::classify_argument(dir.path() + "/folder.py"), ArgumentKind::Ignored);
        QCOMPARE(tavri::classify_argument(dir.path() + "/missing.py"), ArgumentKind::Ignored);
        QCOMPARE(highlight_maker_title("/a/b/python.hl"), QString("python.hl - Tavri highlight maker"));
        QCOMPARE(highlight_maker_title("x.hl"), QString("x.hl - Tavri highlight maker"));
    }

    void styles_are_regular_qss_files()
    {
        const QString styles = dir.path() + "/styles";
        write_file(styles + "/Dark.qss", "QWidget {}");
        write_file(styles + "/notes.txt", "x");
        QDir().mkpath(styles + "/folder.qss");
        const StyleTable table = load_styles(styles);
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.first().first, QString("Dark"));
        QCOMPARE(table.first().second, QString("QWidget {}"));
        QVERIFY(load_styles(dir.path() + "/none").isEmpty());
        // Images beside a sheet are found wherever the program was started.
        write_file(styles + "/Dark.qss", "QSpinBox::up-arrow { image: url(\"./up.xpm\"); } QLabel { image: url(\"/abs.xpm\"); }");
        QCOMPARE(load_styles(styles).first().second,
                 "QSpinBox::up-arrow { image: url(\"" + styles + "/up.xpm\"); } QLabel { image: url(\"/abs.xpm\"); }");
    }

    void settings_keep_their_types()
    {
        {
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
        QCOMPARE(read_int(fresh, "Broken"), std::nullopt);
        QCOMPARE(read_int(fresh, "Absent"), std::nullopt);
        QCOMPARE(read_int_list(fresh, "Broken"), std::nullopt);
        QCOMPARE(read_rect(fresh, "Broken"), std::nullopt);
    }

    void text_table_is_whole()
    {
        QCOMPARE(int(text_table().size()), 75);
        for (const TextEntry& entry : text_table())
            for (const QString& s : entry.strings)
                QVERIFY2(!s.isEmpty(), entry.key);
        QCOMPARE(text("tab_size", "de"), QString("Tab-Größe: "));
        QCOMPARE(text("close_btn", "de"), text("delete_btn", "de"));
        QCOMPARE(text("file_menu", "xx"), QString("File"));
        QCOMPARE(text_all("cancel_btn"), QStringList({"Cancel", "Отмена", "Stornieren", "取消", "रद्द करना"}));
        QCOMPARE(effective_language("ch"), QString("ch"));
        QCOMPARE(effective_language("zh"), QString("en"));
    }
};

TAVRI_TEST_MAIN(TestStartup)
#include "test_startup.moc"
