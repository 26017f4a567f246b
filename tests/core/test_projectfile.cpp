/*
 * Checks that project records are written with exact bytes, read back equal, and refused with an
 * error when the file can't be used. The tests share one temporary directory and work in its proj
 * folder, which init empties before each run. Records are built in memory, written by
 * write_project_file and read by read_project_file, while read_file and write_file reach the raw
 * bytes without going through the code under test.
 */
#include "jsontext.h"
#include "projectfile.h"
#include "tavritest.h"

#include <sys/stat.h>

#include <QDir>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

class TestProjectFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder() const { return dir.path() + QStringLiteral("/proj"); }

private Q_SLOTS:
    // Qt Test calls init before each data row too, so a folder or FIFO left at the record's path
    // by one row is gone before the next.
    void init() { QDir(folder()).removeRecursively(); QDir().mkpath(folder()); }

    void new_record_is_written_byte_exact_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("repository");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "My Proj" << false
                               << QByteArray("{\"name\": \"My Proj\", \"start_command\": \"\", \"debug_command\": \"\", \"git\": \"false\"}");
        // The name comes from the last part of the path even when a slash follows: "repo/" gives
        // "repo", not an empty name. The git member is the text "true", not a JSON boolean.
        QTest::newRow("repository, trailing slash") << "repo/" << true
                               << QByteArray("{\"name\": \"repo\", \"start_command\": \"\", \"debug_command\": \"\", \"git\": \"true\"}");
    }
    void new_record_is_written_byte_exact()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, repository);
        QFETCH(QByteArray, bytes);
        const QString path = folder() + QLatin1Char('/') + subfolder;
        QDir().mkpath(path);
        QString error;
        QVERIFY2(write_project_file(path, new_project_record(path, repository), &error), qPrintable(error));
        QCOMPARE(read_file(project_file_path(path)), bytes);
        QVERIFY(!project_file_path(path).contains(QStringLiteral("//")));
    }

    void non_ascii_and_special_texts_are_escaped_and_read_back()
    {
        const QString name = QStringLiteral("Проект 项目 \U0001F600");
        const QString start = QStringLiteral("\"C:\\Tools\\py.exe\" \"{filename}\"");
        QVERIFY(write_project_file(folder(), make_project_record(name, start, QStringLiteral("dbg"), "false")));
        const QByteArray bytes = read_file(project_file_path(folder()));
        QVERIFY(bytes.startsWith("{\"name\": \"\\u041f\\u0440\\u043e\\u0435\\u043a\\u0442 \\u9879\\u76ee \\ud83d\\ude00\", "));
        QVERIFY(bytes.contains("\"start_command\": \"\\\"C:\\\\Tools\\\\py.exe\\\" \\\"{filename}\\\"\""));
        QVERIFY(!bytes.endsWith('\n'));
        for (char c : bytes)
            QVERIFY(static_cast<unsigned char>(c) < 0x80);
        const auto record = read_project_file(folder());
        QVERIFY(record);
        QCOMPARE(project_member(*record, "name"), std::optional<QString>(name));
        QCOMPARE(project_member(*record, "start_command"), std::optional<QString>(start));
        QVERIFY(*record == make_project_record(name, start, QStringLiteral("dbg"), "false"));
    }

    void unusable_files_give_an_error_naming_the_file_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("as_folder");
        QTest::newRow("missing") << QByteArray() << false;
        // The contents are unused here: as_folder puts a folder where the file should be.
        QTest::newRow("a folder") << QByteArray() << true;
        QTest::newRow("not json") << QByteArray("{\"name\": ") << false;
        QTest::newRow("array") << QByteArray("[\"name\"]") << false;
        QTest::newRow("no name") << QByteArray("{\"start_command\": \"x\"}") << false;
        QTest::newRow("name not text") << QByteArray("{\"name\": 5}") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        // A parser that calls itself for each level could run out of stack here; the nesting has
        // to end in an ordinary error.
        QTest::newRow("nested 100,000 deep")
            << QByteArray("{\"name\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << false;
        // "fifo" is a marker for the test body, not file contents. Opening a FIFO for reading
        // normally blocks until a writer comes, so a plain open would hang the test.
        QTest::newRow("a FIFO") << QByteArray("fifo") << false;
    }
    void unusable_files_give_an_error_naming_the_file()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, as_folder);
        const QString path = project_file_path(folder());
        // The rows "missing" and "empty" both have empty contents, so only the row's tag tells
        // whether a file is to be made.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        if (as_folder)
            QDir().mkpath(path);
        else if (contents == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (row != QLatin1String("missing"))
            write_file(path, contents);
        QString error;
        QVERIFY(!read_project_file(folder(), &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        // A refused file must keep its bytes. The other rows have no contents to compare, and
        // reading the FIFO here would block.
        if (!as_folder && row != QLatin1String("missing") && contents != "fifo")
            QCOMPARE(read_file(path), contents);
    }

    void members_are_read_as_text_only()
    {
        // A text name is enough for the record to be read. Members of another type then count as
        // absent: the boolean git gives a false flag, and the number 3 gives no debug command.
        write_file(project_file_path(folder()), "{\"name\": \"n\", \"git\": true, \"debug_command\": 3}");
        const auto record = read_project_file(folder());
        QVERIFY(record);
        QVERIFY(!project_git_flag(*record));
        QCOMPARE(project_git_text(*record), QStringLiteral("false"));
        QVERIFY(!project_member(*record, "start_command"));
        QVERIFY(!project_member(*record, "debug_command"));
        QVERIFY(project_git_flag(make_project_record("n", "", "", "true")));
        // The flag compares exact text, so "True" with a capital is false.
        QVERIFY(!project_git_flag(make_project_record("n", "", "", "True")));
        QCOMPARE(project_git_text(make_project_record("n", "", "", "true")), QStringLiteral("true"));
    }
};

TAVRI_TEST_MAIN(TestProjectFile)
#include "test_projectfile.moc"
