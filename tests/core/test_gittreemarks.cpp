// The file tree's Git marks on real repositories, compared with `git status --porcelain`.
#include "gitcli.h"
#include "gittreemarks.h"
#include "tavritest.h"

#include <QDir>
#include <QFile>

using namespace tavri;
using tavri::test::git;
using tavri::test::make_git_repository;
using tavri::test::write_file;

namespace {

// The mark the tree shows for a status pair of `git status --porcelain`.
TreeMark mark_for_porcelain(const QString& xy)
{
    // Unmerged pairs are tested first, because the letter tests below would claim some of them:
    // "AA" would come out as Added, "DU" as Deleted and "UU" as Staged.
    static const QStringList conflicts = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    if (conflicts.contains(xy))
        return TreeMark::Conflicted;
    if (xy == "??")
        return TreeMark::New;
    if (xy == "!!")
        return TreeMark::Ignored;
    // Comes before the deletion test, so a file renamed in the index and then missing from the
    // working folder ("RD") still counts as Renamed.
    if (xy[0] == u'R')
        return TreeMark::Renamed;
    // Either column is enough: " D" is a file removed only on disk, as gone.txt is below, and "D "
    // is a staged removal. "AD" also ends here, ahead of the Added test.
    if (xy[0] == u'D' || xy[1] == u'D')
        return TreeMark::Deleted;
    if (xy[0] == u'A')
        return TreeMark::Added;
    // The second column is the working folder, so an edit that is not staged outranks a staged
    // one: "MM" gives Modified, while "M " falls through to Staged.
    if (xy[1] == u'M' || xy[1] == u'T')
        return TreeMark::Modified;
    return TreeMark::Staged;
}

// Gives the mark as its enum number, which is enough to tell marks apart in a failure message.
QString name(TreeMark mark)
{
    return QString::number(int(mark));
}

}  // namespace

class TestGitTreeMarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every state the tree tells apart, as git reports it for the same repository.
    void marks_agree_with_git_status()
    {
        QTemporaryDir dir;
        const QString repo = dir.path() + "/repo";
        QVERIFY(make_git_repository(repo));
        const auto file = [&](const QString& name, const QByteArray& bytes) { write_file(repo + u'/' + name, bytes); };
        file("same.txt", "same\n");
        file("edit.txt", "edit\n");
        file("staged.txt", "staged\n");
        file("both.txt", "both\n");
        file("gone.txt", "gone\n");
        file("moved.txt", "moved, long enough to be found again\n");
        file("deep/sub/c.txt", "c\n");
        file("clash.txt", "base\n");
        // Committed with the rest, so x.log and build/ are already ignored when they are written
        // further down.
        file(".gitignore", "*.log\nbuild/\n");
        bool ok = false;
        git(repo, {"add", "-A"}, &ok);
        git(repo, {"commit", "-qm", "first"}, &ok);
        git(repo, {"checkout", "-qb", "other"}, &ok);
        file("clash.txt", "theirs\n");
        git(repo, {"commit", "-qam", "theirs"}, &ok);
        // Needs the first branch made by make_git_repository to be called master.
        git(repo, {"checkout", "-q", "master"}, &ok);
        file("clash.txt", "ours\n");
        git(repo, {"commit", "-qam", "ours"}, &ok);
        QVERIFY(ok);
        git(repo, {"merge", "-q", "other"}, &ok);
        // The merge has to fail: both branches changed clash.txt from "base", so git stops with
        // the file unmerged and the status below contains a conflict pair.
        QVERIFY(!ok);

        // The merge is still open from here on. Each file now gets one state of its own, and
        // edit.txt is changed on disk only, which git reports as " M".
        file("edit.txt", "edited\n");
        file("staged.txt", "staged, added\n");
        git(repo, {"add", "staged.txt"}, &ok);
        file("both.txt", "both, added\n");
        git(repo, {"add", "both.txt"}, &ok);
        // Written again after the add, so index and disk differ and the pair becomes "MM".
        file("both.txt", "both, added, edited again\n");
        QVERIFY(QFile::remove(repo + "/gone.txt"));
        git(repo, {"mv", "moved.txt", "renamed.txt"}, &ok);
        file("deep/sub/c.txt", "c changed\n");
        file("fresh/new.txt", "new\n");
        file("added.txt", "added\n");
        git(repo, {"add", "added.txt"}, &ok);
        file("x.log", "log\n");
        file("build/out.o", "o\n");
        QVERIFY(ok);

        QString git_folder;
        const TreeMarkMap marks = tree_marks_of(repo, &git_folder);
        QCOMPARE(QDir(git_folder).canonicalPath(), QDir(repo + "/.git").canonicalPath());
        const QStringList porcelain =
            git(repo, {"status", "--porcelain", "--ignored", "--untracked-files=all"}).split(u'\n');
        // One line for each of the eleven changed, new or ignored files; same.txt has none and the
        // rename takes a single line. Without this check, a short or empty status would let the
        // loop pass after comparing little.
        QVERIFY2(porcelain.size() >= 11, qPrintable(porcelain.join(u'\n')));
        for (const QString& line : porcelain) {
            // A line is two status letters, a space and the path from index 3: "MM both.txt"
            // splits into "MM" and "both.txt".
            const QString xy = line.left(2);
            QString path = line.mid(3);
            // A rename reads "old -> new", and the tree only has the new name, so the part after
            // the arrow is looked up.
            if (xy[0] == u'R')
                path = path.section(QStringLiteral(" -> "), 1);
            // Git ends a folder's name with a slash, which the tree's paths do not have.
            if (path.endsWith(u'/'))
                path.chop(1);
            QVERIFY2(marks.mark_of(repo + u'/' + path) == mark_for_porcelain(xy),
                     qPrintable(QStringLiteral("%1: %2, git says %3").arg(path, name(marks.mark_of(repo + u'/' + path)), xy)));
        }
        // Unchanged files carry no mark; folders show the heaviest mark of what they hold.
        QCOMPARE(marks.mark_of(repo + "/same.txt"), TreeMark::None);
        // The changed file lies two levels down, in deep/sub, so the mark has to reach each folder
        // above it.
        QCOMPARE(marks.mark_of(repo + "/deep"), TreeMark::HoldsChanges);
        QCOMPARE(marks.mark_of(repo + "/deep/sub"), TreeMark::HoldsChanges);
        // A folder holding only untracked files is marked as holding changes, not as New itself.
        QCOMPARE(marks.mark_of(repo + "/fresh"), TreeMark::HoldsChanges);
        // The root holds plain changes as well as clash.txt, and the conflict wins.
        QCOMPARE(marks.mark_of(repo), TreeMark::HoldsConflicts);
        // Inside an ignored folder everything is ignored.
        QCOMPARE(marks.mark_of(repo + "/build/out.o"), TreeMark::Ignored);
        // Shares its first letters with the ignored build folder. A lookup that compared plain
        // string prefixes instead of whole path parts would call it Ignored.
        QCOMPARE(marks.mark_of(repo + "/builder"), TreeMark::None);
    }

    // A folder below the working folder, or one reached through a link, names files as the
    // tree does.
    void marks_are_named_as_the_tree_names_files()
    {
        QTemporaryDir dir;
        const QString repo = dir.path() + "/repo";
        QVERIFY(make_git_repository(repo));
        write_file(repo + "/sub/a.txt", "a\n");
        bool ok = false;
        git(repo, {"add", "-A"}, &ok);
        git(repo, {"commit", "-qm", "first"}, &ok);
        QVERIFY(ok);
        write_file(repo + "/sub/a.txt", "a changed\n");
        // A second name for the same repository. Marks have to be keyed by the spelling the caller
        // passed in, or a tree opened through the link would find none.
        QVERIFY(QFile::link(repo, dir.path() + "/link"));
        QString git_folder;
        QCOMPARE(tree_marks_of(repo + "/sub", &git_folder).mark_of(repo + "/sub/a.txt"), TreeMark::Modified);
        QCOMPARE(tree_marks_of(dir.path() + "/link", &git_folder).mark_of(dir.path() + "/link/sub/a.txt"),
                 TreeMark::Modified);
        QCOMPARE(tree_marks_of(dir.path() + "/link/sub", &git_folder).mark_of(dir.path() + "/link/sub/a.txt"),
                 TreeMark::Modified);

        // The earlier calls passed the same git_folder, so this also checks that a folder outside
        // a repository leaves it empty.
        QTemporaryDir outside;
        QVERIFY(tree_marks_of(outside.path(), &git_folder).isEmpty());
        QVERIFY(git_folder.isEmpty());
    }

    void letters_data()
    {
        // Marks travel through the table as int and are cast back to TreeMark in letters().
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("letter");
        QTest::newRow("modified") << int(TreeMark::Modified) << "M";
        // Staged and Modified share a letter, so the letter alone does not tell them apart.
        QTest::newRow("staged") << int(TreeMark::Staged) << "M";
        QTest::newRow("new") << int(TreeMark::New) << "U";
        QTest::newRow("added") << int(TreeMark::Added) << "A";
        QTest::newRow("conflicted") << int(TreeMark::Conflicted) << "C";
        // Folder and ignored marks have an empty letter.
        QTest::newRow("folder") << int(TreeMark::HoldsChanges) << "";
        QTest::newRow("ignored") << int(TreeMark::Ignored) << "";
    }
    void letters()
    {
        QFETCH(int, mark);
        QFETCH(QString, letter);
        QCOMPARE(tree_mark_letter(TreeMark(mark)), letter);
    }
};

TAVRI_TEST_MAIN(TestGitTreeMarks)
#include "test_gittreemarks.moc"
