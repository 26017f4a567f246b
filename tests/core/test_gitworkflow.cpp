// Branches, fetch and pull, and resolving a conflicted merge by hand, on real repositories with
// a bare "origin", checked against what the git command line reports.
#include "gitbranches.h"
#include "gitcli.h"
#include "gitconflicts.h"
#include "gitops.h"
#include "gitrepo.h"
#include "tavritest.h"

#include <QDir>
#include <QFile>
#include "libgit2.h"

using namespace tavri;
using tavri::test::git;
using tavri::test::make_git_repository;
using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// Owns one opened repository: the constructor opens it and the destructor frees it, so the handle
// is good only while the object lives. The conversion lets a Repo be passed straight to functions
// that take a git_repository*.
struct Repo {
    git_repository* handle = nullptr;
    QString path;
    // Members are initialised in declaration order, handle before path, so the handle is opened
    // from the parameter and not from the path member.
    explicit Repo(const QString& folder) : handle(open_repository(folder)), path(folder) {}
    ~Repo() { free_repository(handle); }
    operator git_repository*() const { return handle; }
    QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
};

// Runs git in `folder`, failing the test when it fails.
QString run(const QString& folder, const QString& command)
{
    bool ok = false;
    // The command is cut at each single space and there is no quoting, so no argument may contain
    // one. That is why commit messages given here are one word; the temporary folder's path must
    // be free of spaces too.
    const QString output = git(folder, command.split(QLatin1Char(' ')), &ok);
    if (!ok)
        qWarning("git %s failed in %s", qPrintable(command), qPrintable(folder));
    return output;
}

// Puts the fields of a branch into one string, so a single list comparison checks both values and
// order. A current master with one unpushed commit reads "master * -> origin/master +1-0 merged".
QString describe(const GitBranch& b)
{
    return b.name + (b.current ? QStringLiteral(" *") : QString())
           + (b.upstream.isEmpty() ? QString() : QStringLiteral(" -> ") + b.upstream)
           + QStringLiteral(" +%1-%2").arg(b.ahead).arg(b.behind) + (b.merged ? QStringLiteral(" merged") : QString());
}

}  // namespace

// The tests share one temporary folder but no repositories: each test builds its own origin and
// clones under fresh names, so they do not depend on the order they run in.
class TestGitWorkflow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Counts across all stems, so the first origin and clone are made as seed1, origin2 and
    // clone3.
    int made = 0;

    QString fresh_name(const QString& stem) { return dir.path() + QLatin1Char('/') + stem + QString::number(++made); }

    // A bare origin with one commit (a.txt, b.txt) on master, and a clone of it.
    QString make_origin()
    {
        // A bare repository has no working folder to write files in, so the commit is made in an
        // ordinary one and then cloned as bare.
        const QString seed = fresh_name(QStringLiteral("seed"));
        make_git_repository(seed);
        write_file(seed + QStringLiteral("/a.txt"), "one\ntwo\nthree\n");
        write_file(seed + QStringLiteral("/b.txt"), "b\n");
        run(seed, QStringLiteral("add -A"));
        run(seed, QStringLiteral("commit -q -m base"));
        const QString origin = fresh_name(QStringLiteral("origin"));
        run(dir.path(), QStringLiteral("clone -q --bare ") + seed + QLatin1Char(' ') + origin);
        return origin;
    }
    QString make_clone(const QString& origin)
    {
        const QString clone = fresh_name(QStringLiteral("clone"));
        run(dir.path(), QStringLiteral("clone -q ") + origin + QLatin1Char(' ') + clone);
        // Cloning does not copy the source's own configuration, so the name and address that
        // commits need are set again in each clone.
        run(clone, QStringLiteral("config user.name Test"));
        run(clone, QStringLiteral("config user.email test@example.invalid"));
        return clone;
    }
    // Commits `text` as `file` in `folder` with the command line.
    void commit_text(const QString& folder, const QString& file, const QByteArray& text)
    {
        write_file(folder + QLatin1Char('/') + file, text);
        // Stages everything in the folder, not just this file. Tests use that to commit further
        // files along with it, and must write a file that should stay untracked after the last
        // call.
        run(folder, QStringLiteral("add -A"));
        // The file name serves as the message, since it is a single word.
        run(folder, QStringLiteral("commit -q -m ") + file);
    }

private Q_SLOTS:
    void branch_list()
    {
        const QString origin = make_origin();
        const QString work = make_clone(origin);
        commit_text(work, QStringLiteral("a.txt"), "local\n");  // master is one ahead
        // Points at the base commit, which master contains, so the branch counts as merged.
        run(work, QStringLiteral("branch merged-one HEAD~1"));
        run(work, QStringLiteral("checkout -q -b side"));
        // This commit is only on side, so side is not merged into master.
        commit_text(work, QStringLiteral("s.txt"), "s\n");
        run(work, QStringLiteral("checkout -q master"));
        Repo repo(work);
        // Starts out filled, so the check for an empty error shows that a successful listing
        // clears it.
        QString error = QStringLiteral("unset");
        QStringList shown;
        for (const GitBranch& branch : list_branches(repo, &error))
            shown.append(describe(branch));
        QVERIFY(error.isEmpty());
        // Local branches come before remote ones. Side shows +0-0 although it is one commit past
        // master, because the counts are against an upstream and it has none. The origin/HEAD
        // pointer that a clone creates is not listed.
        QCOMPARE(shown, (QStringList{"master * -> origin/master +1-0 merged", "merged-one +0-0 merged", "side +0-0",
                                     "origin/master +0-0 merged"}));
        // The counts the command line gives.
        QCOMPARE(run(work, QStringLiteral("rev-list --left-right --count master...origin/master")), QStringLiteral("1\t0"));
    }

    void create_and_delete()
    {
        const QString work = make_clone(make_origin());
        Repo repo(work);
        write_file(repo.file(QStringLiteral("a.txt")), "edited, not committed\n");
        // The last argument asks for the new branch to be checked out as well, which the next
        // check on HEAD confirms.
        GitResult result = create_branch(repo, QStringLiteral("feature"), true);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(run(work, QStringLiteral("rev-parse --abbrev-ref HEAD")), QStringLiteral("feature"));
        // The edit stays: the new branch is the same commit.
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("edited, not committed\n"));
        // Three names that must be refused: one already taken, one with "..", which git does not
        // allow in a reference name, and a blank one.
        QVERIFY(!create_branch(repo, QStringLiteral("feature"), false).ok);
        QVERIFY(!create_branch(repo, QStringLiteral("bad..name"), false).ok);
        QVERIFY(!create_branch(repo, QStringLiteral(" "), false).ok);

        // Counts the questions, so the test can tell a deletion that went ahead unasked from one
        // that was confirmed.
        int asked = 0;
        auto decline = [&](const QString&) { ++asked; return false; };
        auto accept = [&](const QString&) { ++asked; return true; };
        QCOMPARE(delete_branch(repo, QStringLiteral("feature"), accept).message,
                 QStringLiteral("Cannot delete the current branch feature"));
        // Drops the edit before moving on. It would otherwise follow the switch to master, and the
        // "add -A" in commit_text would put it into the commit on unmerged.
        run(work, QStringLiteral("checkout -q -- a.txt"));
        run(work, QStringLiteral("checkout -q master"));
        QVERIFY(delete_branch(repo, QStringLiteral("feature"), decline).ok);  // merged: not asked
        // Also covers the refused deletion of the current branch above: that one did not ask
        // either.
        QCOMPARE(asked, 0);
        run(work, QStringLiteral("checkout -q -b unmerged"));
        commit_text(work, QStringLiteral("u.txt"), "u\n");
        run(work, QStringLiteral("checkout -q master"));
        // Its commit is on no other branch, so the question is asked once; declining makes the
        // call fail and leaves the branch in place.
        QVERIFY(!delete_branch(repo, QStringLiteral("unmerged"), decline).ok);
        QCOMPARE(asked, 1);
        QVERIFY(!run(work, QStringLiteral("branch --list unmerged")).isEmpty());
        QVERIFY(delete_branch(repo, QStringLiteral("unmerged"), accept).ok);
        QVERIFY(run(work, QStringLiteral("branch --list unmerged")).isEmpty());
        // A name that does not exist fails even when the answer would be yes.
        QVERIFY(!delete_branch(repo, QStringLiteral("nothing"), accept).ok);
    }

    void fetch_then_pull_fast_forward()
    {
        const QString origin = make_origin();
        // Two clones of one origin: theirs pushes a commit that mine does not know of until it
        // fetches.
        const QString mine = make_clone(origin), theirs = make_clone(origin);
        commit_text(theirs, QStringLiteral("a.txt"), "theirs\n");
        run(theirs, QStringLiteral("push -q origin master"));
        Repo repo(mine);
        // The fetch takes the path of the .git folder, not the open handle. libgit2 gives that
        // path as bytes in the file system's encoding, hence decodeName. Empty callbacks mean a
        // fetch that nobody cancels.
        const GitResult fetched = fetch_from_remote(QFile::decodeName(git_repository_path(repo)), {});
        QVERIFY2(fetched.ok, qPrintable(fetched.message));
        QCOMPARE(fetched.message, QStringLiteral("Fetched from origin"));
        // Fetch alone leaves the working folder.
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("one\ntwo\nthree\n"));
        // The fetch moved the remote-tracking branch to the commit theirs pushed, so mine is now
        // one behind.
        QCOMPARE(run(mine, QStringLiteral("rev-parse origin/master")), run(theirs, QStringLiteral("rev-parse HEAD")));
        // The clone has a single local branch, and locals are listed first, so first() is master.
        QCOMPARE(list_branches(repo).first().behind, 1);
        QString error;
        QCOMPARE(pull_source(repo, &error), QStringLiteral("origin/master"));
        // Mine has no commits of its own, so master can simply move forward to origin/master and
        // the file takes the pushed text.
        QVERIFY(merge_branch(repo, QStringLiteral("origin/master")).ok);
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("theirs\n"));
        QCOMPARE(run(mine, QStringLiteral("status --porcelain")), QString());
    }

    void fetch_failures()
    {
        const QString plain = fresh_name(QStringLiteral("plain"));
        make_git_repository(plain);
        commit_text(plain, QStringLiteral("x.txt"), "x\n");
        QCOMPARE(fetch_from_remote(plain + QStringLiteral("/.git"), {}).message, QStringLiteral("No remote origin"));
        {
            // The block closes the repository before the fetch tests go on with others.
            Repo repo(plain);
            QString error;
            // Without a remote there is nothing to pull from: the name comes back empty and the
            // reason is in error.
            QVERIFY(pull_source(repo, &error).isEmpty());
            QVERIFY(!error.isEmpty());
        }
        const QString origin = make_origin();
        const QString work = make_clone(origin), theirs = make_clone(origin);
        // Gives the fetch something to transfer, so there is work for the cancellation to
        // interrupt.
        commit_text(theirs, QStringLiteral("c.txt"), "something to fetch\n");
        run(theirs, QStringLiteral("push -q origin master"));
        RemoteCallbacks cancel;
        cancel.cancelled = [] { return true; };
        QCOMPARE(fetch_from_remote(work + QStringLiteral("/.git"), cancel).message, QStringLiteral("Fetch cancelled"));
        run(work, QStringLiteral("remote set-url origin ") + dir.path() + QStringLiteral("/gone"));
        // Only the start is compared, as the rest of the message depends on the cause.
        QVERIFY(fetch_from_remote(work + QStringLiteral("/.git"), {}).message.startsWith(QLatin1String("Fetch failed")));
    }

    // A pull that meets a conflict stops with nothing changed; resolving it by hand then
    // ends in a merge commit with both parents.
    void conflict_resolved_by_hand()
    {
        const QString origin = make_origin();
        const QString mine = make_clone(origin), theirs = make_clone(origin);
        // Both sides change the second of three lines, which cannot be merged automatically.
        commit_text(theirs, QStringLiteral("a.txt"), "one\nTHEIRS\nthree\n");
        run(theirs, QStringLiteral("push -q origin master"));
        commit_text(mine, QStringLiteral("a.txt"), "one\nOURS\nthree\n");
        Repo repo(mine);
        QVERIFY(fetch_from_remote(mine + QStringLiteral("/.git"), {}).ok);
        // Kept to show that the stopped pull makes no commit.
        const QString head = run(mine, QStringLiteral("rev-parse HEAD"));
        // merge_branch reports the conflict and leaves files, index and HEAD alone, as the next
        // two checks show.
        const GitResult stopped = merge_branch(repo, pull_source(repo));
        QCOMPARE(stopped.message, QStringLiteral("Merge conflict in: a.txt"));
        QCOMPARE(run(mine, QStringLiteral("status --porcelain")), QString());
        QCOMPARE(run(mine, QStringLiteral("rev-parse HEAD")), head);

        // The counterpart that does write the conflict into the working folder and leaves the
        // merge open to be resolved by hand.
        const GitResult merging = merge_into_working_tree(repo, QStringLiteral("origin/master"));
        QCOMPARE(merging.message, QStringLiteral("Merge conflict in: a.txt"));
        QVERIFY(merge_in_progress(repo));
        QCOMPARE(conflicted_files(repo), QStringList{QStringLiteral("a.txt")});
        QCOMPARE(run(mine, QStringLiteral("diff --name-only --diff-filter=U")), QStringLiteral("a.txt"));
        const QString text = QString::fromUtf8(read_file(repo.file(QStringLiteral("a.txt"))));
        QCOMPARE(conflict_blocks(text).size(), 1);
        // The file still holds the conflict block, so it cannot be marked as resolved yet.
        QVERIFY(!mark_resolved(repo, repo.file(QStringLiteral("a.txt"))).ok);
        // Nor can the merge be committed while a file is conflicted.
        QVERIFY(!commit_paths(repo, {}, QStringLiteral("too early")).ok);

        // The new text has no conflict markers, so the same call that was refused above now
        // succeeds.
        write_file(repo.file(QStringLiteral("a.txt")), "one\nBOTH\nthree\n");
        const GitResult resolved = mark_resolved(repo, repo.file(QStringLiteral("a.txt")));
        QVERIFY2(resolved.ok, qPrintable(resolved.message));
        QVERIFY(conflicted_files(repo).isEmpty());
        // An empty path list is enough here: the resolved file is already in the index, and the
        // open merge supplies the second parent.
        const GitResult committed = commit_paths(repo, {}, QStringLiteral("Merge origin/master"));
        QVERIFY2(committed.ok, qPrintable(committed.message));
        QVERIFY(!merge_in_progress(repo));
        // The line holds the commit's own hash followed by its parents, so three parts mean two
        // parents.
        QCOMPARE(run(mine, QStringLiteral("rev-list --parents -n 1 HEAD")).split(QLatin1Char(' ')).size(), 3);
        QCOMPARE(run(mine, QStringLiteral("status --porcelain")), QString());
        QCOMPARE(run(mine, QStringLiteral("show HEAD:a.txt")), QStringLiteral("one\nBOTH\nthree"));
    }

    void abort_puts_everything_back()
    {
        const QString work = make_clone(make_origin());
        run(work, QStringLiteral("checkout -q -b other"));
        // Written before commit_text, whose "add -A" takes it into the same commit on other.
        write_file(work + QStringLiteral("/new/added.txt"), "added by the other side\n");
        commit_text(work, QStringLiteral("a.txt"), "other\n");
        run(work, QStringLiteral("checkout -q master"));
        commit_text(work, QStringLiteral("a.txt"), "master\n");
        // Written after the last commit_text, so it stays untracked and abort must leave it alone.
        write_file(work + QStringLiteral("/mine.txt"), "untracked, the user's\n");
        const QString head = run(work, QStringLiteral("rev-parse HEAD"));
        const QString before = run(work, QStringLiteral("status --porcelain --untracked-files=all"));
        Repo repo(work);
        QVERIFY(!merge_into_working_tree(repo, QStringLiteral("other")).ok);
        // The merge has brought in the other side's new file, so abort has something to remove.
        QVERIFY(QFile::exists(repo.file(QStringLiteral("new/added.txt"))));
        // Aborts through a second handle that is freed at the end of this statement. The checks
        // below use the older handle, which must notice that the merge is over.
        QVERIFY(!abort_merge(Repo(work)).message.isEmpty());
        QVERIFY(!merge_in_progress(repo));
        QCOMPARE(run(work, QStringLiteral("status --porcelain --untracked-files=all")), before);
        QCOMPARE(run(work, QStringLiteral("rev-parse HEAD")), head);
        QVERIFY(!QFile::exists(repo.file(QStringLiteral("new/added.txt"))));
        // The folder was created only for the merged file and has to go with it.
        QVERIFY(!QDir(repo.file(QStringLiteral("new"))).exists());
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("master\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("mine.txt"))), QByteArray("untracked, the user's\n"));
        // A second abort finds no merge and says so.
        QCOMPARE(abort_merge(repo).message, QStringLiteral("No merge in progress"));
    }

    void merge_refused_over_changes()
    {
        const QString work = make_clone(make_origin());
        run(work, QStringLiteral("checkout -q -b other"));
        commit_text(work, QStringLiteral("a.txt"), "other\n");
        run(work, QStringLiteral("checkout -q master"));
        // The other branch changes only a.txt, so this edit does not overlap with the merge; it is
        // refused all the same, and no merge is left open.
        write_file(work + QStringLiteral("/b.txt"), "uncommitted\n");
        Repo repo(work);
        QVERIFY(!merge_into_working_tree(repo, QStringLiteral("other")).ok);
        QVERIFY(!merge_in_progress(repo));
        QCOMPARE(read_file(repo.file(QStringLiteral("b.txt"))), QByteArray("uncommitted\n"));
    }

    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("none") << "a\nb\n" << QList<int>{};
        QTest::newRow("one") << "a\n<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> other\nz\n" << QList<int>{1, 3, 5};
        QTest::newRow("with base") << "<<<<<<< ours\nx\n||||||| base\nw\n=======\ny\n>>>>>>> theirs\n"
                                   << QList<int>{0, 4, 6};
        QTest::newRow("two") << "<<<<<<< a\n=======\n>>>>>>> b\nk\n<<<<<<< a\nx\n=======\n>>>>>>> b"
                             << QList<int>{0, 1, 2, 4, 6, 7};
        // Without an end marker there is no block at all, not a partial one.
        QTest::newRow("unfinished") << "<<<<<<< a\nx\n=======\ny\n" << QList<int>{};
        // Each marker line ends in a carriage return here, which must not stop it from being
        // recognised.
        QTest::newRow("CRLF") << "<<<<<<< a\r\nx\r\n=======\r\ny\r\n>>>>>>> b\r\n" << QList<int>{0, 2, 4};
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        QList<int> found;
        for (const ConflictBlock& block : conflict_blocks(text))
            found << block.start << block.separator << block.end;
        QCOMPARE(found, lines);
    }
};

TAVRI_TEST_MAIN(TestGitWorkflow)
#include "test_gitworkflow.moc"
