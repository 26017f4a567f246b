// The workspace's core: the recent-files log and list, the "Last" key codec and replay order,
// web-search addresses.
#include "defaults.h"
#include "fileops.h"
#include "functions.h"
#include "historygroup.h"
#include "paths.h"
#include "settings.h"
#include "tavritest.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <QUrlQuery>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

// The tests use real files and settings groups: the log in the config folder and the "Last" group.
// Each test therefore sets up what it needs and clears what a later one could trip over.
class TestWorkspace : public QObject {
    Q_OBJECT

    QString log() const { return config_item("history.txt"); }

private Q_SLOTS:
    // Runs before every test function and every data row, so each starts without a log. It removes
    // files only; a folder in the log's place has to be removed by the test that made it.
    void init() { QFile::remove(log()); }

    void stored_geometry_fits_the_screens_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("huge") << QRect(0, 0, 100000, 100000) << QRect(0, 0, 1920, 1080);
        // Touching no screen, the window goes to the first one, pushed back just far enough to
        // fit: 1920 - 800 = 1120 and 1080 - 600 = 480.
        QTest::newRow("off every screen") << QRect(9000, 9000, 800, 600) << QRect(1120, 480, 800, 600);
        QTest::newRow("on the second screen") << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        // The second screen ends at 1920 + 1360 = 3280 and at 1024. The window would reach 3700
        // and 1100, so it moves to 3280 - 800 = 2480 and 1024 - 600 = 424, with its size kept.
        QTest::newRow("hanging over the edge") << QRect(2900, 500, 800, 600) << QRect(2480, 424, 800, 600);
    }
    void stored_geometry_fits_the_screens()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, fitted);
        QCOMPARE(fit_on_screens(stored, {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1360, 1024)}), fitted);
    }

    void problem_summary_fits_a_screen()
    {
        QStringList many;
        for (int i = 0; i < 20000; ++i)
            many.append(QStringLiteral("entry %1 skipped (").arg(i) + QString(1000, 'x') + ")");
        const QStringList lines = problem_summary(many).split('\n');
        // Twelve problems are shown, each on at most four lines, and one line counts the rest:
        // 20000 - 12 = 19988.
        QVERIFY2(lines.size() <= 12 * 4 + 1, qPrintable(QString::number(lines.size())));
        for (const QString& line : lines)
            QVERIFY(line.size() <= 100);
        QCOMPARE(lines.last(), QString("... and 19988 more."));
        // A long problem keeps its end: what came of it.
        QVERIFY(lines[lines.size() - 2].endsWith(QStringLiteral("x)")));
        QCOMPARE(problem_summary({"a", "b"}), QString("a\nb"));
    }

    void problems_wrap_instead_of_losing_their_end_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("lines");
        const QString path = "/home/user/.Tavri/highlights/" + QString(30, 'p') + "/python.hl";
        QTest::newRow("short") << "rule 3 skipped" << QStringList{"rule 3 skipped"};
        // The first line has 43 characters; adding the next word would make it 46, over the width
        // of 45 passed by the test. The blank at the break is dropped.
        QTest::newRow("at blanks")
            << "Cannot save the language registry: the disk is full, which leaves the file unchanged"
            << QStringList{"Cannot save the language registry: the disk", "is full, which leaves the file unchanged"};
        // There is no blank within the first 45 characters, so the break comes after the last
        // slash that fits, at 29, and the slash stays on its line. The rest of the path takes 40
        // characters, and the last word would bring that to 51, so it gets its own line.
        QTest::newRow("a long path after a slash")
            << path + " unreadable" << QStringList{"/home/user/.Tavri/highlights/", QString(30, 'p') + "/python.hl",
                                                   "unreadable"};
        // With neither blank nor slash the text is cut at the full width, 45 + 45 + 10, and no
        // character is lost.
        QTest::newRow("no place to break") << QString(100, 'y') << QStringList{QString(45, 'y'), QString(45, 'y'), QString(10, 'y')};
    }
    void problems_wrap_instead_of_losing_their_end()
    {
        QFETCH(QString, problem);
        QFETCH(QStringList, lines);
        QCOMPARE(problem_summary({problem}, 12, 300, 45).split('\n'), lines);
    }

    void recent_list_cases_data()
    {
        QTest::addColumn<QString>("log_text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("only blanks") << QString(" \n\r\n ") << QStringList();
        // A path takes the place of its latest line: x is last in the log and so first in the
        // list, and its earlier line adds nothing.
        QTest::newRow("newest first, repeats once")
            << QString("/a/x.py\n/a/y.py\n/a/x.py\n") << QStringList({"/a/x.py", "/a/y.py"});
        QTest::newRow("carriage returns and blank end")
            << QString("/a/x.py\r\n/a/y.py\r\n\r\n  \n") << QStringList({"/a/y.py", "/a/x.py"});
        // A carriage return alone ends a line too; otherwise both paths would come out as one
        // entry.
        QTest::newRow("lone carriage returns") << QString("/a/x.py\r/a/y.py\r") << QStringList({"/a/y.py", "/a/x.py"});
        QTest::newRow("case counts") << QString("/a/X.py\n/a/x.py\n") << QStringList({"/a/x.py", "/a/X.py"});
        QTest::newRow("same name, two folders")
            << QString("/one/main.py\n/two/main.py\n") << QStringList({"/two/main.py", "/one/main.py"});
    }
    void recent_list_cases()
    {
        QFETCH(QString, log_text);
        QFETCH(QStringList, expected);
        QCOMPARE(recent_list(log_text), expected);
    }

    void recent_list_keeps_the_newest_ten_distinct()
    {
        QString text;
        // Paths 0 to 10 are eleven distinct ones, and the repeat of 3 makes twelve lines. The ten
        // kept are 3, 10, 9, 8, 7, 6, 5, 4, 2 and 1. Counting the repeat twice would push out 1 as
        // well, which the last check would catch.
        for (int i = 0; i < 11; ++i)
            text += QStringLiteral("/f/%1.py\n").arg(i);
        text += QStringLiteral("/f/3.py\n");  // a repeat moves to the top and does not count twice
        const QStringList recent = recent_list(text);
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), QString("/f/3.py"));
        QVERIFY(!recent.contains("/f/0.py"));
        QVERIFY(recent.contains("/f/1.py"));
    }

    void load_history_creates_appends_and_clears()
    {
        QVERIFY(!QFile::exists(log()));
        // The second argument asks for the list. With no path to add, the call still creates the
        // log, empty.
        QCOMPARE(load_history(QString(), true), QStringList());
        QVERIFY(QFile::exists(log()));
        QCOMPARE(read_file(log()), QByteArray());

        load_history("/home/u/ü.py");
        load_history("/home/u/b.py");
        load_history("/home/u/ü.py");
        load_history(QString());  // nothing to append
        // The log keeps repeats in the order of opening, one UTF-8 line for each call with a path.
        // Repeats are dropped only when the list is made, as the next check shows.
        QCOMPARE(read_file(log()), QString("/home/u/ü.py\n/home/u/b.py\n/home/u/ü.py\n").toUtf8());
        QCOMPARE(load_history(QString(), true), QStringList({"/home/u/ü.py", "/home/u/b.py"}));
        // The log has entries at this point, but without the request for a list the result is
        // empty.
        QCOMPARE(load_history(QString(), false), QStringList());

        // The third argument clears the log: the file is left in place with no content.
        load_history(QString(), false, true);
        QCOMPARE(read_file(log()), QByteArray());
    }

    void load_history_reports_an_unusable_log_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder" << "";
        QTest::newRow("fifo") << "fifo" << "not a regular file";
    }
    void load_history_reports_an_unusable_log()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFile::remove(log());
        // mkfifo does not create parent folders, so the config folder has to exist first.
        QVERIFY(QDir().mkpath(CONFIG_PATH()));
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(log()));
        } else {
            // Opening one to read or append would wait for a writer or reader that never comes.
            QCOMPARE(::mkfifo(QFile::encodeName(log()).constData(), 0600), 0);
        }
        QString error;
        // The call both adds a path and asks for the list, so a log that can be neither written
        // nor read must come back as an empty list with the reason in error, and must not block.
        QCOMPARE(load_history("/a.py", true, false, &error), QStringList());
        QVERIFY2(error.contains("history.txt") && error.contains(reason), qPrintable(error));
        // QFile::remove cannot delete a folder, so init would leave this one in the way of the
        // tests that follow.
        if (kind == "folder")
            QDir(log()).removeRecursively();
        else
            QFile::remove(log());
    }

    // The log only grows; the list comes from its end, read in growing pieces, and must be the
    // list of the whole text.
    void load_history_reads_the_end_of_a_long_log_data()
    {
        QTest::addColumn<QByteArray>("text");
        QByteArray distinct, few_at_the_end, crlf, blanks;
        for (int i = 0; i < 20000; ++i)
            distinct += "/project/file_" + QByteArray::number(i) + ".py\n";
        // The last 30000 lines name only three paths, so the ten newest cannot be found there. The
        // reader has to go back past all of them into the distinct part for the other seven.
        few_at_the_end = distinct;
        for (int i = 0; i < 30000; ++i)
            few_at_the_end += "/hot/" + QByteArray::number(i % 3) + ".py\n";
        for (int i = 0; i < 20000; ++i)
            crlf += "/w/" + QByteArray::number(i % 12) + ".py\r\n";
        // Up to three blanks before a path and two after it change from line to line. Untrimmed,
        // one path would appear as several entries and fill the list of ten too early.
        for (int i = 0; i < 20000; ++i)
            blanks += QByteArray(i % 4, ' ') + "/s/" + QByteArray::number(i % 11) + ".py  \n";
        QTest::newRow("many distinct paths") << distinct;
        QTest::newRow("few distinct paths at the end") << few_at_the_end;
        QTest::newRow("carriage returns") << crlf;
        QTest::newRow("blanks around paths") << blanks + "\n \n";
    }
    void load_history_reads_the_end_of_a_long_log()
    {
        QFETCH(QByteArray, text);
        write_file(log(), text);
        // The list made from the whole text in memory is the reference. A piece starting in the
        // middle of a line, or a stop before ten distinct paths are found, would make the two
        // differ.
        QCOMPARE(load_history(QString(), true), recent_list(QString::fromUtf8(text)));
    }

    void load_history_lists_a_log_larger_than_own_files()
    {
        QVERIFY(QDir().mkpath(CONFIG_PATH()));
        {
            // The block closes the file before load_history opens it. The size is one byte over
            // the limit for own files, so a reader that applied that limit to the log would report
            // an error.
            QFile large(log());
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(MAX_OWN_FILE_SIZE + 1));
        }
        // Twelve paths are added and ten listed, 11 down to 2, so the list is complete before the
        // filler at the front of the log matters.
        for (int i = 0; i < 12; ++i)
            load_history(QStringLiteral("/new/%1.py").arg(i));
        QString error;
        const QStringList recent = load_history(QString(), true, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), QString("/new/11.py"));
        QCOMPARE(recent.last(), QString("/new/2.py"));
        QFile::remove(log());
    }

    // The group kept in step in memory must end as the group rewritten by reading every key at each
    // opening would: stale keys of the path removed, the new key the count of keys left (which may
    // write over a key in use).
    void history_group_records_as_a_full_reread_would_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("new and repeated paths")
            << QStringList() << QStringList({"/a", "/b", "/a", "/c", "/b", "/b", "/d"});
        // Opening /a removes key 0 and leaves two keys, so /a is written to key 2, over /c. Each
        // later path here also finds two keys left and takes key 2 in turn, while 1=/b stays.
        QTest::newRow("a repeat writes over a key in use")
            << QStringList({"0=/a", "1=/b", "2=/c"}) << QStringList({"/a", "/c", "/e", "/a"});
        // Keys may be no numbers, and a path may stand under several. Opening /a removes both 7
        // and 3, leaving x and 0, so its new key is 2.
        QTest::newRow("hand-edited group")
            << QStringList({"7=/a", "x=/b", "3=/a", "0=/z"}) << QStringList({"/a", "/b", "/n", "/z", "/a"});
    }
    void history_group_records_as_a_full_reread_would()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, opened);
        // Declared before the two QSettings so that it is destroyed after them: they may still
        // write their files when they go, and the folder must exist until then.
        QTemporaryDir folder;
        QSettings kept(folder.filePath("kept.ini"), QSettings::IniFormat);
        QSettings reread(folder.filePath("reread.ini"), QSettings::IniFormat);
        for (const QString& entry : before) {
            kept.setValue(entry.section('=', 0, 0), entry.section('=', 1));
            reread.setValue(entry.section('=', 0, 0), entry.section('=', 1));
        }
        // Created only after the starting entries are in kept, so that the state it holds in
        // memory begins with them.
        HistoryGroup group(kept);
        for (const QString& path : opened) {
            group.record(path);
            // childKeys returns its own list, so removing keys inside the loop does not disturb
            // the iteration.
            for (const QString& key : reread.childKeys())
                if (reread.value(key).toString() == path)
                    reread.remove(key);
            // Counted after the removal. Counting first would give a different key for each path
            // that was already there.
            reread.setValue(QString::number(reread.childKeys().size()), path);
            // Compared after every opening and not just at the end, because a later write to the
            // same key could hide an earlier difference.
            QCOMPARE(kept.childKeys(), reread.childKeys());
            for (const QString& key : kept.childKeys())
                QCOMPARE(kept.value(key).toString(), reread.value(key).toString());
        }
    }

    void last_keys_round_trip_through_the_store_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("linux") << QString("/home/user/project/main.py");
        QTest::newRow("root file") << QString("/x");
        QTest::newRow("windows") << QString("C:/Users/A B/file.txt");
        QTest::newRow("doubled slashes") << QString("//server//share/a.py");
        QTest::newRow("backslash kept") << QString("/odd\\name.py");
        QTest::newRow("characters ini escapes") << QString("/a;b=c%d[e]#f,g\"h'.py");
        QTest::newRow("non-ascii") << QString("/дом/файл 中文.py");
        QTest::newRow("looks like current") << QString("current");
        QTest::newRow("looks like project") << QString("project");
        QTest::newRow("letter case") << QString("/A/File.PY");
    }
    void last_keys_round_trip_through_the_store()
    {
        QFETCH(QString, path);
        const QString key = last_key_for_path(path);
        // A file may be named like one of the group's own entries. Its key must differ from
        // theirs, or storing its index would write over the current tab.
        QVERIFY(key != "current" && key != "project");
        {
            auto last = open_group("Last");
            last->clear();
            last->setValue(key, 3);
            // For a path already in lower case this is the same key, and 4 replaces 3. For others,
            // such as /A/File.PY, it must be a second key that leaves 3 alone, even in a store
            // that ignores letter case. The check of the value below relies on both.
            last->setValue(last_key_for_path(path.toLower()), 4);
            last->setValue("current", 1);
        }
        auto last = open_group("Last");
        QStringList paths;
        // The group also holds "current", which decodes to nothing and so is not taken for a path.
        for (const QString& stored_key : last->childKeys())
            if (const auto decoded = path_for_last_key(stored_key))
                paths.append(*decoded);
        QVERIFY(paths.contains(path));
        QCOMPARE(read_int(*last, key), std::optional<int>(path == path.toLower() ? 4 : 3));
        QCOMPARE(read_int(*last, "current"), std::optional<int>(1));
        last->clear();
    }

    void foreign_keys_decode_to_nothing()
    {
        // These lack the prefix, have nothing after it, have an odd number of digits or contain
        // characters that are not hexadecimal. The last is proper hexadecimal, but a lone C3 only
        // begins a UTF-8 character.
        for (const char* key : {"current", "project", "file:", "file:4", "file:zz", "file:4G", "/home/a.py", "file:C3"})
            QVERIFY2(!path_for_last_key(key), key);
    }

    void replay_order_puts_each_file_at_its_index()
    {
        // Entries with an index come first in rising order, even the distant 9. Those with -1
        // follow, and x stays before y as stored.
        const QList<QPair<QString, int>> stored{{"c", 2}, {"x", -1}, {"b", 1}, {"y", -1}, {"a", 0}, {"far", 9}};
        const auto ordered = last_replay_order(stored);
        QStringList names;
        for (const auto& entry : ordered)
            names.append(entry.first);
        QCOMPARE(names, QStringList({"a", "b", "c", "far", "x", "y"}));

        // Inserting each at its index in that order gives the stored layout.
        QStringList tabs;
        // An index below zero or past the end means append, which is why the order matters:
        // inserted as stored, c would land at 0 and be pushed to 1 by a, giving a, c, b at the
        // front.
        for (const auto& [name, index] : ordered)
            tabs.insert(index < 0 || index > tabs.size() ? tabs.size() : index, name);
        QCOMPARE(tabs.mid(0, 3), QStringList({"a", "b", "c"}));
    }

    void search_url_keeps_the_selection_one_value_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::newRow("empty") << QString();
        // Left as it is, the ampersand would start a second query item; here it has to stay part
        // of the one value.
        QTest::newRow("spaces and ampersand") << QString("a & b=c");
        // An unescaped # would end the query and start the fragment, and a + can be read as a
        // blank.
        QTest::newRow("hash and plus") << QString("c++ #include");
        // Qt's text cursor uses U+2029 for the line breaks in a selection, so a selection over two
        // lines contains it.
        QTest::newRow("paragraph separator") << QString("line one") + QChar(0x2029) + QString("line two");
        // The percent sign has to be escaped itself; otherwise %25 would be decoded and the value
        // would come back as 100%.
        QTest::newRow("percent") << QString("100%25");
    }
    void search_url_keeps_the_selection_one_value()
    {
        QFETCH(QString, selection);
        const QUrl url = search_url("https://stackoverflow.com", selection);
        QVERIFY(url.isValid());
        QCOMPARE(url.host(), QString("stackoverflow.com"));
        QCOMPARE(url.path(), QString("/search"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded), selection);
        QVERIFY(!url.toEncoded().contains(' '));
    }

    void file_extension_cases()
    {
        QCOMPARE(file_extension("/a/b.tar.gz"), QString("gz"));
        // Without a dot there is no extension, and the whole path comes back, folders included.
        // Callers cannot use an empty result as the sign of a missing extension.
        QCOMPARE(file_extension("/a/Makefile"), QString("/a/Makefile"));
        // The dot at the start of a name counts like any other, so a hidden file has the rest of
        // its name as extension.
        QCOMPARE(file_extension("/a/.hidden"), QString("hidden"));
    }
};

TAVRI_TEST_MAIN(TestWorkspace)
#include "test_workspace.moc"
