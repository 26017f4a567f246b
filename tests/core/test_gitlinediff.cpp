// Line marks and diffs against the last commit, on real repositories, compared with what the git
// command line reports for the same files.
#include "gitcli.h"
#include "gitlinediff.h"
#include "tavritest.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace tavri;
using tavri::test::git;
using tavri::test::make_git_repository;
using tavri::test::write_file;
using Repository = tavri::test::TestRepository;
using tavri::test::line_marks_text;

namespace {

// The marks that the hunks of `git diff -U0` call for, read from its output: the same rules as
// the editor's, applied to another client's answer.
LineMarks marks_from_cli(const QString& diff, qsizetype line_count)
{
    LineMarks marks(line_count, 0);
    static const QRegularExpression header(QStringLiteral("^@@ -(\\d+)(?:,(\\d+))? \\+(\\d+)(?:,(\\d+))? @@"),
                                           QRegularExpression::MultilineOption);
    for (auto it = header.globalMatch(diff); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int old_lines = m.capturedLength(2) ? m.captured(2).toInt() : 1;
        const int new_start = m.captured(3).toInt();
        const int new_lines = m.capturedLength(4) ? m.captured(4).toInt() : 1;
        if (new_lines == 0) {
            if (new_start < line_count)
                marks[new_start] |= LINE_REMOVED_ABOVE;
            else
                marks[line_count - 1] |= LINE_REMOVED_BELOW;
            continue;
        }
        for (int line = new_start - 1; line < new_start - 1 + new_lines && line < line_count; ++line)
            marks[line] |= old_lines == 0 ? LINE_ADDED : LINE_CHANGED;
    }
    return marks;
}

// The hunks of a unified diff: its lines from the first "@@" of each file on, without headers.
QStringList hunk_lines(const QString& diff)
{
    QStringList lines;
    bool in_hunk = false;
    for (const QString& line : diff.split(u'\n')) {
        if (line.startsWith(QLatin1String("diff ")))
            in_hunk = false;
        else if (line.startsWith(QLatin1String("@@")))
            in_hunk = true;
        if (in_hunk && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

}  // namespace

class TestGitLineDiff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marks_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unchanged") << "a\nb\nc\n" << "a\nb\nc\n" << "....";
        QTest::newRow("line added in the middle") << "a\nb\nc\n" << "a\nb\nx\nc\n" << "..A..";
        QTest::newRow("line changed") << "a\nb\nc\n" << "a\nB\nc\n" << ".C..";
        QTest::newRow("two changed, one more added") << "a\nb\nc\nd\n" << "a\nB\nC\nX\nd\n" << ".CCC..";
        QTest::newRow("line removed in the middle") << "a\nb\nc\n" << "a\nc\n" << ".^.";
        QTest::newRow("first line removed") << "a\nb\nc\n" << "b\nc\n" << "^..";
        QTest::newRow("last line removed") << "a\nb\nc" << "a\nb" << ".C";
        QTest::newRow("removed at the end, after the last line break") << "a\nb\nc\n" << "a\nb\n" << "..^";
        QTest::newRow("everything removed") << "a\nb\n" << "" << "^";
        QTest::newRow("line added after the end") << "a\n" << "a\nb\n" << ".A.";
        QTest::newRow("all new") << "" << "a\nb" << "AA";
        QTest::newRow("line break missing now") << "a\nb\n" << "a\nb" << ".C";
        QTest::newRow("non-ASCII changed") << "ä\nж\n" << "ä\nЖ\n" << ".C.";
        QTest::newRow("line endings changed") << "a\r\nb\r\n" << "a\nb\n" << "CC.";
    }
    void marks()
    {
        QFETCH(QString, base);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(line_marks_text(line_marks(base, text)), expected);
        QCOMPARE(has_marks(line_marks(base, text)), expected.contains(QRegularExpression(QStringLiteral("[^.]"))));
    }

    // Seeded random edits of a committed file: the marks agree with the hunks of `git diff -U0`.
    // A large text whose changes lie far apart: the lines shared at both ends are left out of the
    // diff, and the marks still land on the lines of the whole text.
    void changes_far_inside_a_large_text()
    {
        QStringList base_lines;
        for (int i = 0; i < 1000; ++i)
            base_lines << QStringLiteral("line %1").arg(i);
        QStringList lines = base_lines;
        lines.insert(701, QStringLiteral("new"));
        lines[500] = QStringLiteral("changed");
        lines.removeAt(300);
        const LineMarks marks = line_marks(base_lines.join(u'\n') + u'\n', lines.join(u'\n') + u'\n');
        QCOMPARE(marks.size(), qsizetype(1001));
        QCOMPARE(marks[300], quint8(LINE_REMOVED_ABOVE));
        QCOMPARE(marks[499], quint8(LINE_CHANGED));
        QCOMPARE(marks[700], quint8(LINE_ADDED));
        QCOMPARE(std::count_if(marks.begin(), marks.end(), [](quint8 mark) { return mark != 0; }), 3);
    }

    void marks_agree_with_git_cli()
    {
        Repository repo;
        QVERIFY(repo.make({}));
        QRandomGenerator random(26);
        // Few distinct lines, so that the diff has real choices to make.
        const QStringList words = {"a", "b", "c", "    return x;", "}", "", "def f():", "    pass"};
        for (int round = 0; round < 25; ++round) {
            QStringList base;
            for (int line = 0, lines = random.bounded(1, 40); line < lines; ++line)
                base.append(words[random.bounded(words.size())]);
            const QString base_text = base.join(u'\n') + u'\n';
            write_file(repo.file("f.txt"), base_text.toUtf8());
            bool ok = false;
            git(repo.path(), {"add", "f.txt"}, &ok);
            QVERIFY(ok);
            git(repo.path(), {"commit", "-qm", QString::number(round), "--allow-empty"}, &ok);
            QVERIFY(ok);
            QStringList lines = base;
            for (int edit = 0, edits = random.bounded(1, 6); edit < edits; ++edit) {
                const int at = lines.isEmpty() ? 0 : random.bounded(lines.size());
                switch (random.bounded(3)) {
                case 0:
                    lines.insert(at, words[random.bounded(words.size())]);
                    break;
                case 1:
                    if (!lines.isEmpty())
                        lines.removeAt(at);
                    break;
                default:
                    if (!lines.isEmpty())
                        lines[at] = QStringLiteral("changed %1").arg(edit);
                }
            }
            const QString text = lines.join(u'\n') + u'\n';
            write_file(repo.file("f.txt"), text.toUtf8());
            const QString cli = repo.cli({"diff", "-U0", "HEAD", "--", "f.txt"});
            const LineMarks expected = marks_from_cli(cli, text.count(u'\n') + 1);
            QVERIFY2(line_marks(base_text, text) == expected,
                     qPrintable(QStringLiteral("round %1: %2 against git %3\n%4")
                                    .arg(round)
                                    .arg(line_marks_text(line_marks(base_text, text)), line_marks_text(expected), cli)));
        }
    }

    void head_text_kinds()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.txt", "one\r\ntwo\n"},
                           {"sub/deep/b.txt", "b\n"},
                           {".gitignore", "*.log\n"},
                           {"latin.txt", "caf\xe9\n"}}));
        write_file(repo.file("new.txt"), "new\n");
        write_file(repo.file("x.log"), "log\n");
        const QString utf8 = QStringLiteral("utf-8");

        HeadText committed = head_text(repo.file("a.txt"), utf8);
        QCOMPARE(committed.kind, HeadText::Kind::Committed);
        // Line breaks as committed: the editor's "\n" text shows a changed line where they differ.
        QCOMPARE(committed.text, QStringLiteral("one\r\ntwo\n"));
        // Found from a folder below the working folder.
        QCOMPARE(head_text(repo.file("sub/deep/b.txt"), utf8).text, QStringLiteral("b\n"));
        QCOMPARE(head_text(repo.file("new.txt"), utf8).kind, HeadText::Kind::NotCommitted);
        QCOMPARE(head_text(repo.file("x.log"), utf8).kind, HeadText::Kind::Ignored);
        // Read in the encoding of the editor; bytes that are no text in it give nothing to compare.
        QCOMPARE(head_text(repo.file("latin.txt"), utf8).kind, HeadText::Kind::Undecodable);
        QCOMPARE(head_text(repo.file("latin.txt"), QStringLiteral("cp1252")).text, QStringLiteral("café\n"));
        // A file removed from the working tree still has its committed text.
        QVERIFY(QFile::remove(repo.file("a.txt")));
        QCOMPARE(head_text(repo.file("a.txt"), utf8).kind, HeadText::Kind::Committed);

        QTemporaryDir outside;
        write_file(outside.path() + "/c.txt", "c\n");
        QCOMPARE(head_text(outside.path() + "/c.txt", utf8).kind, HeadText::Kind::NoRepository);

        Repository empty;
        QVERIFY(empty.make({}));
        write_file(empty.file("first.txt"), "1\n");
        QCOMPARE(head_text(empty.file("first.txt"), utf8).kind, HeadText::Kind::NotCommitted);
    }

    // Modified, removed and untracked files, one by one and by folder, against `git diff HEAD`.
    void diff_agrees_with_git_cli()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n"},
                           {"dir/b.txt", "b\n"},
                           {"dir/c.txt", "c\n"},
                           {"*.txt", "star\n"},
                           {".gitignore", "*.log\n"}}));
        write_file(repo.file("a.txt"), "1\n2\nthree\n4\n5\n6\n7\n9\nten\n");
        QVERIFY(QFile::remove(repo.file("dir/c.txt")));
        write_file(repo.file("dir/b.txt"), "b\nmore b\n");
        write_file(repo.file("dir/new.txt"), "fresh\nlines\n");
        write_file(repo.file("dir/x.log"), "ignored\n");
        const QString utf8 = QStringLiteral("utf-8");

        const UnifiedDiff one = diff_against_head(repo.path(), {repo.file("a.txt")}, utf8);
        QVERIFY2(one.ok, qPrintable(one.error));
        QCOMPARE(hunk_lines(one.text), hunk_lines(repo.cli({"diff", "HEAD", "--", "a.txt"})));
        QVERIFY(one.text.startsWith(QLatin1String("diff --git a/a.txt b/a.txt\n")));

        const UnifiedDiff folder = diff_against_head(repo.path(), {repo.file("dir")}, utf8);
        QVERIFY(folder.ok);
        const QString tracked = repo.cli({"diff", "HEAD", "--", "dir"});
        // The untracked file shows as new, after what git reports for the tracked ones.
        QCOMPARE(hunk_lines(folder.text).mid(0, hunk_lines(tracked).size()), hunk_lines(tracked));
        QVERIFY(folder.text.contains(QLatin1String("+++ b/dir/new.txt\n@@ -0,0 +1,2 @@\n+fresh\n+lines\n")));
        QVERIFY(!folder.text.contains(QLatin1String("x.log")));
        QVERIFY(!folder.text.contains(QLatin1String("a.txt")));

        // The working folder is everything; a file whose name looks like a pattern is itself only.
        const UnifiedDiff all = diff_against_head(repo.path(), {repo.path()}, utf8);
        QVERIFY(all.text.contains(QLatin1String("a/a.txt")) && all.text.contains(QLatin1String("dir/new.txt")));
        write_file(repo.file("*.txt"), "star changed\n");
        const UnifiedDiff star = diff_against_head(repo.path(), {repo.file("*.txt")}, utf8);
        QVERIFY(star.text.contains(QLatin1String("+star changed")));
        QVERIFY(!star.text.contains(QLatin1String("a/a.txt")));

        // Nothing changed: an empty diff, not a failure.
        write_file(repo.file("*.txt"), "star\n");
        const UnifiedDiff none = diff_against_head(repo.path(), {repo.file("*.txt")}, utf8);
        QVERIFY(none.ok);
        QCOMPARE(none.text, QString());

        QTemporaryDir outside;
        QVERIFY(!diff_against_head(outside.path(), {outside.path()}, utf8).ok);
        QVERIFY(!diff_against_head(repo.path(), {outside.path()}, utf8).ok);
    }

    // An editor's unsaved text gives the diff that saving it would give.
    void unsaved_text_diff_is_the_saved_files_diff()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.py", "def f():\n    return 1\n\nprint(f())\n"}}));
        const QString text = QStringLiteral("def f():\n    return 2\n\nprint(f())\nprint('ü')\n");
        const UnifiedDiff unsaved = diff_text_against_head(repo.file("a.py"), text, QStringLiteral("utf-8"));
        QVERIFY2(unsaved.ok, qPrintable(unsaved.error));
        write_file(repo.file("a.py"), text.toUtf8());
        QCOMPARE(hunk_lines(unsaved.text), hunk_lines(repo.cli({"diff", "HEAD", "--", "a.py"})));
        QVERIFY(unsaved.text.contains(QStringLiteral("+print('ü')")));
        // A character the encoding cannot hold is a failure, said, not a wrong diff.
        QVERIFY(!diff_text_against_head(repo.file("a.py"), QStringLiteral("ж"), QStringLiteral("ascii")).ok);
    }

    // After a conflicted merge the diff shows our side against theirs, from the index stages.
    void conflicted_file_shows_both_sides()
    {
        Repository repo;
        QVERIFY(repo.make({{"c.txt", "start\nmiddle\nend\n"}, {"calm.txt", "calm\n"}}));
        bool ok = false;
        git(repo.path(), {"checkout", "-qb", "other"}, &ok);
        write_file(repo.file("c.txt"), "start\ntheirs\nend\n");
        git(repo.path(), {"commit", "-qam", "theirs"}, &ok);
        QVERIFY(ok);
        git(repo.path(), {"checkout", "-q", "master"}, &ok);
        write_file(repo.file("c.txt"), "start\nours\nend\n");
        git(repo.path(), {"commit", "-qam", "ours"}, &ok);
        QVERIFY(ok);
        git(repo.path(), {"merge", "other"}, &ok);
        QVERIFY(!ok);
        QVERIFY(repo.cli({"status", "--porcelain"}).contains(QLatin1String("UU c.txt")));
        write_file(repo.file("calm.txt"), "calm, edited\n");

        const UnifiedDiff diff = diff_against_head(repo.path(), {repo.path()}, QStringLiteral("utf-8"));
        QVERIFY2(diff.ok, qPrintable(diff.error));
        QVERIFY2(diff.text.contains(QLatin1String("* Conflict in c.txt: ours")), qPrintable(diff.text));
        QVERIFY(diff.text.contains(QLatin1String("--- ours/c.txt\n+++ theirs/c.txt\n")));
        QVERIFY(diff.text.contains(QLatin1String("\n-ours\n+theirs\n")));
        // The markers in the working file are not shown as a change of its own.
        QVERIFY(!diff.text.contains(QLatin1String("<<<<<<<")));
        QVERIFY(diff.text.contains(QLatin1String("+calm, edited")));
        // Selecting another file leaves the conflict out.
        const UnifiedDiff calm = diff_against_head(repo.path(), {repo.file("calm.txt")}, QStringLiteral("utf-8"));
        QVERIFY(!calm.text.contains(QLatin1String("Conflict")));
    }

    void line_kinds_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QString>("expected");
        // F file header, H hunk, + - added removed, ' ' context, N note.
        QTest::newRow("plain") << "diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n"
                               << "FFFFH -+N";
        // Inside a hunk, "--- " and "+++ " are removed and added lines, found by the hunk's counts.
        QTest::newRow("header look-alikes inside a hunk")
            << "--- a/x\n+++ b/x\n@@ -1,2 +1 @@\n--- x\n-- y\n+++ z\n"
            << "FFH--+N";
        QTest::newRow("no newline note and a second file")
            << "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\ndiff --git a/y b/y\n@@ -0,0 +1 @@\n+n\n"
            << "H-N+FH+N";
        QTest::newRow("conflict note") << "* Conflict in c.txt: ours\n--- ours/c.txt\n" << "NFN";
    }
    void line_kinds()
    {
        QFETCH(QString, diff);
        QFETCH(QString, expected);
        QString got;
        for (DiffLineKind kind : diff_line_kinds(diff)) {
            switch (kind) {
            case DiffLineKind::File: got += u'F'; break;
            case DiffLineKind::Hunk: got += u'H'; break;
            case DiffLineKind::Added: got += u'+'; break;
            case DiffLineKind::Removed: got += u'-'; break;
            case DiffLineKind::Context: got += u' '; break;
            case DiffLineKind::Note: got += u'N'; break;
            }
        }
        QCOMPARE(got, expected);
    }
};

TAVRI_TEST_MAIN(TestGitLineDiff)
#include "test_gitlinediff.moc"
