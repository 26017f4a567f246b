#include "gitcli.h"
#include "gitstatus.h"
#include "tavritest.h"

#include <QDir>
#include <QFile>

using namespace tavri;
using tavri::test::git;
using tavri::test::make_git_repository;
using tavri::test::write_file;

namespace {

// Runs the steps of a case in `folder`: "> path|text" writes a file,
// "del path" removes one, anything else is a git command line split at blanks.
bool run_steps(const QString& folder, const QStringList& steps)
{
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("> "))) {
            const QString rest = step.mid(2);
            const qsizetype bar = rest.indexOf(QLatin1Char('|'));
            write_file(folder + QLatin1Char('/') + rest.left(bar), rest.mid(bar + 1).toUtf8() + '\n');
        } else if (step.startsWith(QLatin1String("del "))) {
            if (!QFile::remove(folder + QLatin1Char('/') + step.mid(4)))
                return false;
        } else {
            bool ok = false;
            git(folder, step.split(QLatin1Char(' ')), &ok);
            // A merge that stops on a conflict exits non-zero on purpose.
            if (!ok && !step.startsWith(QLatin1String("merge")))
                return false;
        }
    }
    return true;
}

QStringList described(const QList<GitFileState>& states)
{
    QStringList lines;
    for (const GitFileState& state : states) {
        QString line = state.path + QLatin1Char(' ') + git_state_name(state.state);
        if (state.staged)
            line += QLatin1String(" staged");
        if (!state.old_path.isEmpty())
            line += QLatin1String(" from ") + state.old_path;
        lines.append(line);
    }
    return lines;
}

// The paths `git status` names: every untracked file, and ignored folders whole.
QStringList porcelain_paths(const QString& folder)
{
    const QString status = QStringLiteral("status"), porcelain = QStringLiteral("--porcelain=v1");
    QStringList lines = git(folder, {status, porcelain, QStringLiteral("--untracked-files=all")})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : git(folder, {status, porcelain, QStringLiteral("--ignored")}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("!! ")))
            lines.append(line);
    QStringList paths;
    for (const QString& line : lines) {
        QString path = line.mid(3);
        const qsizetype arrow = path.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            path = path.mid(arrow + 4);
        if (path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
            path = path.mid(1, path.size() - 2);  // names with blanks are quoted
        paths.append(path);
    }
    paths.sort();
    return paths;
}

}  // namespace

class TestGitStatus : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int made = 0;

private Q_SLOTS:
    void states_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const QString m = QStringLiteral("checkout -q master");
        QTest::newRow("clean") << QStringList{} << QStringList{};
        QTest::newRow("modified") << QStringList{"> a.txt|changed"} << QStringList{"a.txt modified"};
        QTest::newRow("modification staged")
            << QStringList{"> a.txt|changed", "add a.txt"} << QStringList{"a.txt staged staged"};
        QTest::newRow("staged, then changed again")
            << QStringList{"> a.txt|changed", "add a.txt", "> a.txt|again"}
            << QStringList{"a.txt modified staged"};
        QTest::newRow("untracked folder file by file")
            << QStringList{"> new/x.txt|x", "> new/deep/y.txt|y"}
            << QStringList{"new/deep/y.txt new", "new/x.txt new"};
        QTest::newRow("added") << QStringList{"> n.txt|n", "add n.txt"} << QStringList{"n.txt new staged"};
        QTest::newRow("added, then changed")
            << QStringList{"> n.txt|n", "add n.txt", "> n.txt|m"} << QStringList{"n.txt new staged"};
        QTest::newRow("deleted on disk") << QStringList{"del b.txt"} << QStringList{"b.txt deleted"};
        QTest::newRow("removed from the index")
            << QStringList{"rm -q b.txt"} << QStringList{"b.txt deleted staged"};
        QTest::newRow("renamed") << QStringList{"mv a.txt z.txt"} << QStringList{"z.txt renamed staged from a.txt"};
        QTest::newRow("ignored file and folder")
            << QStringList{"> x.log|log", "> build/out.o|o", "> build/sub/more.o|o"}
            << QStringList{"build/ ignored", "x.log ignored"};
        QTest::newRow("conflict")
            << QStringList{"checkout -q -b other", "> a.txt|theirs", "commit -q -am theirs", m,
                           "> a.txt|ours", "commit -q -am ours", "merge -q other"}
            << QStringList{"a.txt conflicted"};
        QTest::newRow("conflict beside a clean merge")
            << QStringList{"checkout -q -b other", "> a.txt|theirs", "> c.txt|new", "add c.txt",
                           "commit -q -am theirs", m, "> a.txt|ours", "commit -q -am ours", "merge -q other"}
            << QStringList{"a.txt conflicted", "c.txt new staged"};
        QTest::newRow("name with blanks and non-ASCII")
            << QStringList{"> dä ta.txt|x"} << QStringList{QStringLiteral("d\u00e4 ta.txt new")};
    }
    void states()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        const QString folder = dir.path() + QStringLiteral("/repo%1").arg(++made);
        QVERIFY(make_git_repository(folder));
        git(folder, {QStringLiteral("config"), QStringLiteral("core.quotePath"), QStringLiteral("false")});
        QVERIFY(run_steps(folder, {"> a.txt|a", "> b.txt|b", "> .gitignore|*.log\nbuild/", "add -A",
                                   "commit -q -m base"}));
        QVERIFY(run_steps(folder, steps));

        QString error = QStringLiteral("unset");
        const QList<GitFileState> states = git_file_states(folder, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(described(states), expected);
        // The same files as the git command line names.
        QStringList paths;
        for (const GitFileState& state : states)
            paths.append(state.path);
        paths.sort();
        QCOMPARE(paths, porcelain_paths(folder));
    }

    void not_a_repository()
    {
        const QString folder = dir.path() + QStringLiteral("/plain");
        QDir().mkpath(folder);
        write_file(folder + QStringLiteral("/a.txt"), "a");
        QString error;
        QVERIFY(git_file_states(folder, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(git_file_states(dir.path() + QStringLiteral("/missing")).isEmpty());
    }

    // A worker thread only hands over the folder: a second call sees what changed since.
    void reads_the_disk_each_time()
    {
        const QString folder = dir.path() + QStringLiteral("/again");
        QVERIFY(make_git_repository(folder));
        QVERIFY(run_steps(folder, {"> a.txt|a", "add a.txt", "commit -q -m base"}));
        QVERIFY(git_file_states(folder).isEmpty());
        QVERIFY(run_steps(folder, {"> a.txt|b"}));
        QCOMPARE(described(git_file_states(folder)), QStringList{"a.txt modified"});
    }
};

TAVRI_TEST_MAIN(TestGitStatus)
#include "test_gitstatus.moc"
