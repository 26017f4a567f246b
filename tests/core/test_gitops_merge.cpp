// Merging a branch, and what a merge refuses.
#include "gitops_fixture.h"

class TestGitOpsMerge : public QObject, public GitOpsFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { set_up_once(); }
    void init() { set_up(); }

    void merge_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("parents");
        QTest::newRow("fast-forward") << "b.txt" << "" << "Fast-forwarded to feature" << 1;
        QTest::newRow("merge commit") << "b.txt" << "c.txt" << "Merged feature" << 2;
        QTest::newRow("conflict") << "a.txt" << "a.txt" << "Merge conflict in: a.txt" << 1;
        QTest::newRow("up to date") << "" << "c.txt" << "Already up to date" << 1;
    }
    void merge()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, ours);
        QFETCH(QString, status);
        QFETCH(int, parents);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "base\n"}}, QStringLiteral("first"));
        create_branch(repo, "feature");
        if (!theirs.isEmpty()) {
            switch_to(repo, QStringLiteral("feature"));
            commit_files(repo, {{theirs, "theirs\n"}}, QStringLiteral("theirs"));
            switch_to(repo, QStringLiteral("master"));
        }
        if (!ours.isEmpty())
            commit_files(repo, {{ours, "ours\n"}}, QStringLiteral("ours"));
        // An untracked file is no obstacle and stays.
        write_file(repo.file(QStringLiteral("notes.txt")), "untracked");
        const QString head = revision_id(repo, "HEAD");
        const QStringList entries = index_entries(repo);

        const GitResult result = merge_branch(repo, QStringLiteral("feature"));
        QCOMPARE(result.message, status);
        QCOMPARE(head_name(repo), QStringLiteral("refs/heads/master"));
        QCOMPARE(parent_count(repo, "HEAD"), parents);
        QCOMPARE(git_repository_state(repo), int(GIT_REPOSITORY_STATE_NONE));
        QCOMPARE(read_file(repo.file(QStringLiteral("notes.txt"))), QByteArray("untracked"));
        if (!result.ok) {
            // The conflict left HEAD, index and files as they were.
            QCOMPARE(revision_id(repo, "HEAD"), head);
            QCOMPARE(index_entries(repo), entries);
            QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("ours\n"));
            return;
        }
        if (!theirs.isEmpty())
            QCOMPARE(read_file(repo.file(theirs)), QByteArray("theirs\n"));
        if (!ours.isEmpty())
            QCOMPARE(read_file(repo.file(ours)), QByteArray("ours\n"));
        QString error;
        QVERIFY(!has_tracked_changes(repo, &error));
        if (parents == 2)
            QCOMPARE(revision_id(repo, "HEAD^2"), revision_id(repo, "feature"));
        else if (status.startsWith(QLatin1String("Fast")))
            QCOMPARE(revision_id(repo, "HEAD"), revision_id(repo, "feature"));
    }

    void merge_refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("local_change");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing branch") << "nope" << false << "No such branch: nope";
        QTest::newRow("changes in the way of a merge commit") << "feature" << true
                                                              << "Merge failed: commit or discard the changes first";
    }
    void merge_refusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, local_change);
        QFETCH(QString, status);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "base\n"}}, QStringLiteral("first"));
        create_branch(repo, "feature");
        switch_to(repo, QStringLiteral("feature"));
        commit_files(repo, {{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("theirs"));
        switch_to(repo, QStringLiteral("master"));
        commit_files(repo, {{QStringLiteral("c.txt"), "c\n"}}, QStringLiteral("ours"));
        if (local_change)
            write_file(repo.file(QStringLiteral("a.txt")), "work\n");
        const QString head = revision_id(repo, "HEAD");
        const GitResult result = merge_branch(repo, name);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, status);
        QCOMPARE(revision_id(repo, "HEAD"), head);
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray(local_change ? "work\n" : "base\n"));
    }
    void fast_forward_names_what_is_in_the_way()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        create_branch(repo, "feature");
        switch_to(repo, QStringLiteral("feature"));
        commit_files(repo, {{QStringLiteral("b.txt"), "theirs\n"}, {QStringLiteral("a.txt"), "theirs\n"}}, QStringLiteral("theirs"));
        switch_to(repo, QStringLiteral("master"));
        write_file(repo.file(QStringLiteral("b.txt")), "mine\n");
        write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        const GitResult result = merge_branch(repo, QStringLiteral("feature"));
        QCOMPARE(result.message,
                 QStringLiteral("Merge failed: untracked files in the way: b.txt; local changes in the way: a.txt"));
        QCOMPARE(read_file(repo.file(QStringLiteral("b.txt"))), QByteArray("mine\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("edited\n"));
        QCOMPARE(revision_id(repo, "HEAD"), revision_id(repo, "master"));
        QVERIFY(revision_id(repo, "HEAD") != revision_id(repo, "feature"));
    }
};

TAVRI_TEST_MAIN(TestGitOpsMerge)
#include "test_gitops_merge.moc"
