// Switching branches without losing the user's files.
#include "gitops_fixture.h"

// Drives change_branch against freshly built repositories and checks both what it reports and what
// it leaves in HEAD, the index and the working folder. The tests build their branches through the
// fixture helpers, put changes in the working folder, then call change_branch with a lambda that
// stands in for the user's answer to the discard question. Lambdas that count calls or keep the
// file list show whether, and about what, the user was asked. Failed switches are followed by
// rereading HEAD and the files, since the message alone would not show that the user's text
// survived.
class TestGitOpsBranch : public QObject, public GitOpsFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { set_up_once(); }
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // depend on each other's repositories; initTestCase runs once, ahead of them.
    void init() { set_up(); }

    // Qt Test pairs this with branch() through the _data suffix and runs branch() once per row.
    // Column names and types must match the QFETCH calls there. The status text also decides the
    // expected result.ok, so a success message has to begin with "Switched".
    void branch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("local_change");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("status");
        QTest::newRow("local branch") << "feature" << false << false << "refs/heads/feature" << "Switched to feature";
        QTest::newRow("changes discarded with consent") << "feature" << true << true << "refs/heads/feature"
                                                        << "Switched to feature";
        QTest::newRow("changes kept without consent") << "feature" << true << false << "refs/heads/master"
                                                      << "Branch not changed";
        // The name asked for and the resulting head differ: origin/topic ends on a local topic
        // branch, while the message repeats the name as it was given.
        QTest::newRow("remote branch") << "origin/topic" << false << false << "refs/heads/topic"
                                       << "Switched to origin/topic";
        QTest::newRow("name only a remote has") << "topic" << false << false << "refs/heads/topic" << "Switched to topic";
        QTest::newRow("commit") << "HEAD~1" << false << false << "<detached>" << "Switched to HEAD~1";
        // Local changes and consent are both set, so only the missing name can stop this switch,
        // and it has to do so before the question is asked.
        QTest::newRow("missing reference") << "nope" << true << true << "refs/heads/master" << "No such branch: nope";
    }
    void branch()
    {
        QFETCH(QString, name);
        QFETCH(bool, local_change);
        QFETCH(bool, consent);
        QFETCH(QString, head);
        QFETCH(QString, status);
        Repo repo;
        QString origin;
        make_published(repo, origin);
        // "feature" and "topic" each change a.txt; "topic" lives only on origin.
        create_branch(repo, "feature");
        create_branch(repo, "topic");
        switch_to(repo, QStringLiteral("feature"));
        commit_files(repo, {{QStringLiteral("a.txt"), "feature\n"}}, QStringLiteral("on feature"));
        switch_to(repo, QStringLiteral("topic"));
        commit_files(repo, {{QStringLiteral("a.txt"), "topic\n"}}, QStringLiteral("on topic"));
        // The push must come while topic still exists locally. The rows "origin/topic" and "topic"
        // later find the commit only through origin.
        QVERIFY(push_to_origin(repo.path, {}).ok);
        // libgit2 refuses to delete the branch that HEAD points to, so the repository leaves topic
        // first.
        switch_to(repo, QStringLiteral("master"));
        git_reference* topic = nullptr;
        QVERIFY(git_branch_lookup(&topic, repo, "topic", GIT_BRANCH_LOCAL) == 0);
        QVERIFY(git_branch_delete(topic) == 0);
        // Deleting the branch removes it from the repository but does not release the handle,
        // which still has to be freed here.
        git_reference_free(topic);
        // This extra commit makes HEAD~1 differ from master: the detached row expects "one\n" in
        // a.txt, while staying on master without an edit gives "two\n".
        commit_files(repo, {{QStringLiteral("a.txt"), "two\n"}}, QStringLiteral("second"));
        if (local_change)
            write_file(repo.file(QStringLiteral("a.txt")), "unsaved work\n");

        int asked = 0;
        const GitResult result = change_branch(repo, name, [&](const QStringList&) {
            ++asked;
            return consent;
        });
        QCOMPARE(result.message, status);
        QCOMPARE(result.ok, status.startsWith(QLatin1String("Switched")));
        QCOMPARE(head_name(repo), head);
        // One question is expected when there is something to discard and the name resolves. The
        // "nope" row has a local change but expects 0, and rows without a local change also expect
        // 0.
        QCOMPARE(asked, local_change && status != QLatin1String("No such branch: nope") ? 1 : 0);
        // The expected text follows from where HEAD ended up. Without consent, HEAD stays on
        // master and a.txt must still read "unsaved work\n"; with consent, HEAD is on feature and
        // the edit is replaced by "feature\n".
        const QByteArray expected = head == QLatin1String("refs/heads/feature") ? "feature\n"
                                    : head == QLatin1String("refs/heads/topic") ? "topic\n"
                                    : head == QLatin1String("<detached>")       ? "one\n"
                                    : local_change                              ? "unsaved work\n"
                                                                                : "two\n";
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), expected);
        // The right text in a.txt is not enough: an index left on the old branch would still count
        // as a tracked change, so this checks that HEAD, index and files agree.
        if (result.ok) {
            QString error;
            QVERIFY(!has_tracked_changes(repo, &error));
        }
        if (head == QLatin1String("refs/heads/topic")) {
            // A local branch made from a remote one must also track it. Both rows that end on
            // topic get here, whether the remote was named or not. libgit2 allocates the text in
            // the buffer, so it is disposed after the comparison.
            git_buf upstream = GIT_BUF_INIT;
            QVERIFY(git_branch_upstream_name(&upstream, repo, "refs/heads/topic") == 0);
            QCOMPARE(QByteArray(upstream.ptr), QByteArray("refs/remotes/origin/topic"));
            git_buf_dispose(&upstream);
        }
    }

    // Branch → Discard: consent covers tracked changes only; an untracked or ignored file where
    // the branch puts one stops the switch and is named, whether or not tracked files changed.
    void switch_never_overwrites_untracked_files_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("tracked_edit");
        QTest::newRow("untracked, with a tracked edit") << "z.txt" << true;
        QTest::newRow("untracked, nothing else changed") << "z.txt" << false;
        QTest::newRow("ignored, with a tracked edit") << "build.log" << true;
        // The user's file is called sub while the branch holds sub/inner.txt, so no path is equal
        // in both. The message must name the file in the way, not the file from the branch.
        QTest::newRow("untracked file where the branch has a folder") << "sub" << true;
    }
    void switch_never_overwrites_untracked_files()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, tracked_edit);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral(".gitignore"), "*.log\n"}},
                     QStringLiteral("first"));
        create_branch(repo, "ovr");
        switch_to(repo, QStringLiteral("ovr"));
        const QString in_branch = obstacle == QLatin1String("sub") ? QStringLiteral("sub/inner.txt") : obstacle;
        write_file(repo.file(in_branch), "branch text\n");
        // The -f is needed for build.log, which the *.log rule in .gitignore would otherwise keep
        // out of the index.
        QVERIFY(git(repo.path, {QStringLiteral("add"), QStringLiteral("-f"), in_branch}).isEmpty());
        // An empty path list commits what is already staged, here the file added just above.
        QVERIFY(commit_paths(repo, {}, QStringLiteral("on ovr")).ok);
        switch_to(repo, QStringLiteral("master"));
        // Leaving the branch must have removed its file; otherwise the next write would edit a
        // leftover instead of creating an untracked obstacle.
        QVERIFY(!QFileInfo::exists(repo.file(obstacle)));

        write_file(repo.file(obstacle), "mine\n");
        if (tracked_edit)
            write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        int asked = 0;
        const GitResult result = change_branch(repo, QStringLiteral("ovr"), [&](const QStringList&) {
            ++asked;
            // The answer is yes on purpose: if the obstacle were checked only after the question,
            // asked would become 1 and the check below would fail.
            return true;
        });
        QCOMPARE(result.message, QStringLiteral("Branch not changed: untracked files in the way: ") + obstacle);
        QCOMPARE(asked, 0);
        QCOMPARE(git(repo.path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD")}), QStringLiteral("refs/heads/master"));
        QCOMPARE(read_file(repo.file(obstacle)), QByteArray("mine\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray(tracked_edit ? "edited\n" : "a\n"));
    }

    // A file that appears between the check and the checkout (here: while the question is
    // open) is not covered by the consent either.
    void untracked_file_made_while_asking_stops_the_switch()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        create_branch(repo, "ovr");
        switch_to(repo, QStringLiteral("ovr"));
        // The branch changes a.txt as well as adding z.txt, so a checkout that stopped half way
        // could show up as "ovr\n" in a.txt.
        commit_files(repo, {{QStringLiteral("z.txt"), "branch text\n"}, {QStringLiteral("a.txt"), "ovr\n"}},
                     QStringLiteral("on ovr"));
        switch_to(repo, QStringLiteral("master"));
        write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        const GitResult result = change_branch(repo, QStringLiteral("ovr"), [&](const QStringList&) {
            // At the first check z.txt does not exist, so the question is reached. Writing it
            // inside the callback puts it in place after that check but before the checkout.
            write_file(repo.file(QStringLiteral("z.txt")), "mine\n");
            return true;
        });
        // The prefix is "Branch failed" rather than "Branch not changed", because the obstacle is
        // met after consent was given.
        QCOMPARE(result.message, QStringLiteral("Branch failed: untracked files in the way: z.txt"));
        QCOMPARE(git(repo.path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD")}), QStringLiteral("refs/heads/master"));
        QCOMPARE(read_file(repo.file(QStringLiteral("z.txt"))), QByteArray("mine\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("edited\n"));
        // The blank first column for a.txt means the index still matches HEAD, so the refused
        // checkout has not staged anything from the branch.
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QStringLiteral(" M a.txt\n?? z.txt"));
    }

    // The branch "other" is created at the current commit, so whatever changes in the files comes
    // from the discard itself and not from differing branch content.
    void discard_consent_names_the_tracked_files()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("first"));
        create_branch(repo, "other");
        write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        write_file(repo.file(QStringLiteral("new.txt")), "staged\n");
        git(repo.path, {QStringLiteral("add"), QStringLiteral("new.txt")});
        write_file(repo.file(QStringLiteral("loose.txt")), "untracked, kept\n");
        QStringList named;
        const GitResult result = change_branch(repo, QStringLiteral("other"), [&](const QStringList& files) {
            named = files;
            return true;
        });
        QCOMPARE(result.message, QStringLiteral("Switched to other"));
        // A newly staged file counts as tracked although HEAD lacks it. The unchanged b.txt and
        // the untracked loose.txt must not be listed.
        QCOMPARE(named, (QStringList{QStringLiteral("a.txt"), QStringLiteral("new.txt")}));
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("a\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("loose.txt"))), QByteArray("untracked, kept\n"));
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QStringLiteral("?? loose.txt"));

        const QString question = discard_question(named);
        QVERIFY(question.startsWith(QStringLiteral("Tracked files have uncommitted changes. Discard them?")));
        QVERIFY(question.endsWith(QStringLiteral("\na.txt\nnew.txt")));
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many.append(QStringLiteral("f%1").arg(i));
        // The list is cut after 15 names: f0 to f14 are shown, and 40 - 15 leaves "and 25 more".
        QVERIFY(discard_question(many).endsWith(QStringLiteral("\nf14\nand 25 more")));
    }

    // A branch whose tree cannot be written (a link "d" beside a folder "d/") fails part way
    // through the checkout; tree and index are put back, so a later commit holds only its own.
    void failed_switch_leaves_tree_and_index_as_they_were_data()
    {
        QTest::addColumn<bool>("tracked_edit");
        QTest::newRow("clean") << false;
        QTest::newRow("tracked edit, discard agreed") << true;
    }
    void failed_switch_leaves_tree_and_index_as_they_were()
    {
        QFETCH(bool, tracked_edit);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("b.txt"), "b\n"}, {QStringLiteral("c/c.txt"), "c\n"}},
                     QStringLiteral("first"));
        bool ok = false;
        const QString pwn = git(repo.path, {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--stdin")}, &ok, "pwn\n");
        QVERIFY(ok);
        // The objects are written with plumbing commands because a working folder cannot hold a
        // link and a folder under the same name, so git add could not produce this tree.
        const QString folder = git(repo.path, {QStringLiteral("mktree")}, &ok, QStringLiteral("100644 blob %1\tpwn.txt\n").arg(pwn).toUtf8());
        QVERIFY(ok);
        const QString link = git(repo.path, {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--stdin")}, &ok, "/tmp");
        const QString a = git(repo.path, {QStringLiteral("rev-parse"), QStringLiteral("HEAD:a.txt")});
        // Besides the clash on d, this tree lacks b.txt and has a file c where master has the
        // folder c/. A checkout would therefore have to remove b.txt and c/c.txt, which gives the
        // restore something to put back.
        const QString tree = git(repo.path, {QStringLiteral("mktree")}, &ok,
                                 QStringLiteral("100644 blob %1\ta.txt\n120000 blob %2\td\n040000 tree %3\td\n"
                                                "100644 blob %4\tc\n")
                                     .arg(a, link, folder, pwn)
                                     .toUtf8());
        QVERIFY(ok);
        const QString evil = git(repo.path, {QStringLiteral("commit-tree"), tree, QStringLiteral("-p"), QStringLiteral("HEAD"),
                                             QStringLiteral("-m"), QStringLiteral("evil")}, &ok);
        QVERIFY(ok);
        git(repo.path, {QStringLiteral("branch"), QStringLiteral("evil"), evil}, &ok);
        QVERIFY(ok);
        if (tracked_edit)
            write_file(repo.file(QStringLiteral("b.txt")), "my edit\n");
        // These snapshots are taken after the edit, so the later comparison expects the edit
        // itself to survive. ls-files -s includes modes and object ids, which catches a changed
        // entry even when the file names stay the same.
        const QString staged = git(repo.path, {QStringLiteral("ls-files"), QStringLiteral("-s")});
        const QString status_before = git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")});

        const GitResult result = change_branch(repo, QStringLiteral("evil"), [](const QStringList&) { return true; });
        QVERIFY2(!result.ok, qPrintable(result.message));
        QVERIFY2(result.message.startsWith(QStringLiteral("Branch failed: ")), qPrintable(result.message));
        QCOMPARE(git(repo.path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD")}), QStringLiteral("refs/heads/master"));
        QCOMPARE(git(repo.path, {QStringLiteral("ls-files"), QStringLiteral("-s")}), staged);
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), status_before);
        // Consent to discard does not cost the user the edit when the switch fails: b.txt must
        // read "my edit\n" again in the second row.
        QCOMPARE(read_file(repo.file(QStringLiteral("b.txt"))), QByteArray(tracked_edit ? "my edit\n" : "b\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("c/c.txt"))), QByteArray("c\n"));
        QVERIFY(!QFileInfo::exists(repo.file(QStringLiteral("d"))));
        // QFileInfo::exists follows links and returns false for a dangling one, so a leftover link
        // needs its own check.
        QVERIFY(!QFileInfo(repo.file(QStringLiteral("d"))).isSymLink());
        // The pattern is looked up inside the .git folder, so temporary entries with this prefix
        // must not outlive the failed switch.
        QCOMPARE(QDir(QFile::decodeName(git_repository_path(repo))).entryList({QStringLiteral("tavri-*")}, QDir::AllEntries),
                 QStringList());

        // A commit of one selected file afterwards holds that file's change only.
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        // Had the index kept entries from the failed branch, the commit would also list changes
        // such as a deleted b.txt. In the edited row b.txt is still modified, but it was not
        // selected and stays out.
        QVERIFY(commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second")).ok);
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}),
                 QStringLiteral("M\ta.txt"));
    }
};

// The .moc include follows the class because Q_OBJECT is used in a .cpp file, and the generated
// code needs the full class declaration above it.
TAVRI_TEST_MAIN(TestGitOpsBranch)
#include "test_gitops_branch.moc"
