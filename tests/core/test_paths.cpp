/*
 * Checks the path helpers on plain strings, with no file touched. One table gives each path with
 * its expected folder, name and ancestor list, and a second test joins folders and names with and
 * without a closing slash.
 */
#include "paths.h"
#include "tavritest.h"

using namespace tavri;

class TestPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void path_rules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ancestors");
        QTest::newRow("deep") << "/tmp/x/y.py" << "/tmp/x" << "y.py" << QStringList{"/", "/tmp", "/tmp/x", "/tmp/x/y.py"};
        QTest::newRow("in the root") << "/y.py" << "/" << "y.py" << QStringList{"/", "/y.py"};
        // The root is its own folder, has an empty name and stands once in its ancestor list.
        QTest::newRow("the root") << "/" << "/" << "" << QStringList{"/"};
        QTest::newRow("drive") << "C:/a/b.py" << "C:/a" << "b.py" << QStringList{"C:/", "C:/a", "C:/a/b.py"};
        // A drive's folder keeps its slash, as / does; deeper folders such as C:/a have none.
        QTest::newRow("drive root file") << "C:/b.py" << "C:/" << "b.py" << QStringList{"C:/", "C:/b.py"};
        // No slash means an empty folder, and join_path with an empty folder gives the bare name
        // back.
        QTest::newRow("bare name") << "b.py" << "" << "b.py" << QStringList{"b.py"};
    }
    void path_rules()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QStringList, ancestors);
        QCOMPARE(folder_of(path), folder);
        QCOMPARE(file_name_of(path), name);
        QCOMPARE(path_and_ancestors(path), ancestors);
        QCOMPARE(to_slashes("C:\\a\\b.py"), QString("C:/a/b.py"));
    }

    void join_path_puts_one_slash_between()
    {
        QCOMPARE(join_path("/a", "b.py"), QString("/a/b.py"));
        QCOMPARE(join_path("/a/", "b.py"), QString("/a/b.py"));
        QCOMPARE(join_path("/", "b.py"), QString("/b.py"));
        QCOMPARE(join_path("C:/", "b.py"), QString("C:/b.py"));
        QCOMPARE(join_path("", "b.py"), QString("b.py"));
    }
};

TAVRI_TEST_MAIN(TestPaths)
#include "test_paths.moc"
