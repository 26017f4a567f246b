// Making repositories, the changes they track, and commits.
#include "gitops_fixture.h"

// Checks creating and recognising repositories, detecting tracked changes, and above all what
// commit_paths puts into a commit. The commit tests prepare differences between HEAD, the index
// and the files on disk, call commit_paths with a list of absolute paths or an empty list, and
// then inspect the new commit. Staging is done partly through libgit2 and partly through the git
// command, so the tests also cover an index changed behind an open repository handle. Refused
// commits are checked for an unchanged HEAD as well as for the message.
class TestGitOpsCommit : public QObject, public GitOpsFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { set_up_once(); }
    void init() { set_up(); }

    void init_makes_a_repository_data()
    {
        QTest::addColumn<bool>("with_files");
        QTest::newRow("empty folder") << false;
        QTest::newRow("folder with files") << true;
    }
    // Both rows must succeed in the same way: a folder that already has content is accepted, and
    // its files are left as they were.
    void init_makes_a_repository()
    {
        QFETCH(bool, with_files);
        const QString folder = place(QStringLiteral("new"));
        QDir().mkpath(folder);
        if (with_files)
            write_file(folder + QStringLiteral("/keep.txt"), "kept");
        const GitResult result = init_repository(folder);
        QVERIFY(result.ok);
        QCOMPARE(result.message, QStringLiteral("Initialize repository ") + folder);
        QVERIFY(is_repository(folder));
        if (with_files)
            QCOMPARE(read_file(folder + QStringLiteral("/keep.txt")), QByteArray("kept"));
    }

    void repository_folders_that_open_as_projects_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("working folder") << "work" << "Open repository ";
        QTest::newRow("bare repository") << "bare" << "Bare repository, no working folder: ";
        QTest::newRow("the .git folder") << "git" << "Not a working folder: ";
        QTest::newRow("plain folder") << "plain" << "Not git repo ";
    }
    void repository_folders_that_open_as_projects()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        // The working repository is built in every row, but only "work" and "git" point into it.
        // The bare and plain folders are made on demand, so one table covers the four kinds of
        // folder.
        const QString folder = kind == QLatin1String("work")   ? repo.path
                               : kind == QLatin1String("bare") ? make_bare(QStringLiteral("b.git"))
                               : kind == QLatin1String("git")  ? repo.file(QStringLiteral(".git"))
                                                               : tavri::test::make_folder(base, QStringLiteral("plain"));
        const GitResult result = check_repository_folder(folder);
        QCOMPARE(result.ok, kind == QLatin1String("work"));
        // The status texts in the table end with a space because the folder that was passed in is
        // appended unchanged.
        QCOMPARE(result.message, status + folder);
    }

    // "Tracked" is decided by the index as well as by HEAD: a new file does not count while it is
    // untracked but does once it is staged. A file deleted only on disk counts too.
    void tracked_changes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("clean") << "" << false;
        QTest::newRow("untracked file") << "untracked" << false;
        QTest::newRow("modified file") << "modify" << true;
        QTest::newRow("deleted file") << "delete" << true;
        QTest::newRow("staged new file") << "stage" << true;
    }
    void tracked_changes()
    {
        QFETCH(QString, change);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        if (change == QLatin1String("untracked"))
            write_file(repo.file(QStringLiteral("new.txt")), "n");
        else if (change == QLatin1String("modify"))
            write_file(repo.file(QStringLiteral("a.txt")), "changed\n");
        else if (change == QLatin1String("delete"))
            QFile::remove(repo.file(QStringLiteral("a.txt")));
        else if (change == QLatin1String("stage")) {
            write_file(repo.file(QStringLiteral("new.txt")), "n");
            git_index* index = nullptr;
            QVERIFY(git_repository_index(&index, repo) == 0);
            // The path is relative to the working folder. Adding changes only the index in memory;
            // the write that follows puts it on disk, where another reader can see it. The index
            // handle belongs to this test and is freed afterwards.
            git_index_add_bypath(index, "new.txt");
            git_index_write(index);
            git_index_free(index);
        }
        QString error;
        QFETCH(bool, changed);
        QCOMPARE(has_tracked_changes(repo, &error), changed);
        // A false result could also come from a failed lookup, so the error text has to be empty
        // before "no changes" means anything.
        QVERIFY(error.isEmpty());
    }

    // One call covers the kinds of selection: a modified file, a folder with nested files, a
    // deleted file and a path outside the repository. The outside path does not make the commit
    // fail; it is skipped and named in the message.
    void commit_of_selected_paths()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("gone.txt"), "g\n"}}, QStringLiteral("first"));
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        write_file(repo.file(QStringLiteral("dir/b.txt")), "b\n");
        write_file(repo.file(QStringLiteral("dir/sub/c.txt")), "c\n");
        write_file(repo.file(QStringLiteral("not-selected.txt")), "n\n");
        // The file is removed from disk but its path is still selected below, which is how a
        // deletion gets into the commit.
        QFile::remove(repo.file(QStringLiteral("gone.txt")));
        const QString outside = place(QStringLiteral("elsewhere.txt"));
        write_file(outside, "x");

        const GitResult result = commit_paths(
            repo, {repo.file(QStringLiteral("a.txt")), outside, repo.file(QStringLiteral("dir")), repo.file(QStringLiteral("gone.txt"))},
            QStringLiteral("second"));
        QVERIFY(result.ok);
        QCOMPARE(result.message, QStringLiteral("Committed; skipped outside the repository: ") + outside);
        QCOMPARE(commit_message(repo, "HEAD"), QStringLiteral("second"));
        QCOMPARE(parent_count(repo, "HEAD"), 1);
        QStringList names;
        // Index entries come as text with the path before "=", so the part before the first "=" is
        // kept for comparison.
        for (const QString& entry : index_entries(repo))
            names.append(entry.section(QLatin1Char('='), 0, 0));
        // Selecting dir brings in dir/b.txt and dir/sub/c.txt. not-selected.txt must be missing
        // here too, since a file staged by mistake would slip into the next commit.
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("dir/b.txt"), QStringLiteral("dir/sub/c.txt")}));
        QVERIFY(!revision_id(repo, "HEAD:dir/sub/c.txt").isEmpty());
        // revision_id gives an empty string for a path the commit does not contain, so these two
        // lines check absence.
        QVERIFY(revision_id(repo, "HEAD:not-selected.txt").isEmpty());
        QVERIFY(revision_id(repo, "HEAD:gone.txt").isEmpty());
    }

    void commit_without_changes_data()
    {
        QTest::addColumn<bool>("unborn");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QString>("status");
        QTest::newRow("unchanged file") << false << false << "Nothing to commit";
        QTest::newRow("empty repository, nothing selected") << true << false << "Nothing to commit";
        QTest::newRow("only a path outside") << false << true << "Nothing to commit; skipped outside the repository: ";
    }
    // The flags choose the path list: the outside row passes only a foreign path, the unchanged
    // row passes a.txt, and the unborn row passes nothing.
    void commit_without_changes()
    {
        QFETCH(bool, unborn);
        QFETCH(bool, outside);
        QFETCH(QString, status);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        if (!unborn)
            commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        // In the unborn row HEAD has no commit yet. Comparing before and after still works,
        // because an empty commit made by mistake would give HEAD an id.
        const QString before = revision_id(repo, "HEAD");
        const QString elsewhere = place(QStringLiteral("x.txt"));
        QStringList paths;
        if (outside)
            paths.append(elsewhere);
        else if (!unborn)
            paths.append(repo.file(QStringLiteral("a.txt")));
        const GitResult result = commit_paths(repo, paths, QStringLiteral("empty"));
        QVERIFY(!result.ok);
        // The skipped path is reported even when nothing was committed, so the user can tell why
        // the selection had no effect.
        QCOMPARE(result.message, outside ? status + elsewhere : status);
        QCOMPARE(revision_id(repo, "HEAD"), before);
    }

    // a.txt ends up with three versions: "a\n" in HEAD, "staged\n" in the index and "not staged\n"
    // on disk. With nothing selected, the commit has to take the middle one.
    void commit_with_nothing_selected_commits_what_was_staged()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        write_file(repo.file(QStringLiteral("a.txt")), "staged\n");
        git_index* index = nullptr;
        QVERIFY(git_repository_index(&index, repo) == 0);
        QVERIFY(git_index_add_bypath(index, "a.txt") == 0);
        QVERIFY(git_index_write(index) == 0);
        git_index_free(index);
        // Written after the index was saved, so a commit that staged the file again would pick up
        // this text and fail the blob check.
        write_file(repo.file(QStringLiteral("a.txt")), "not staged\n");
        const GitResult result = commit_paths(repo, {}, QStringLiteral("staged before"));
        QVERIFY(result.ok);
        QCOMPARE(result.message, QStringLiteral("Committed"));
        QCOMPARE(commit_message(repo, "HEAD"), QStringLiteral("staged before"));
        git_object* blob = nullptr;
        QVERIFY(git_revparse_single(&blob, repo, "HEAD:a.txt") == 0);
        // libgit2 gives the content as a pointer and a size. QByteArray copies that many bytes,
        // and the pointer is valid only until the object is freed below.
        QCOMPARE(QByteArray(static_cast<const char*>(git_blob_rawcontent(reinterpret_cast<git_blob*>(blob))),
                            int(git_blob_rawsize(reinterpret_cast<git_blob*>(blob)))),
                 QByteArray("staged\n"));
        git_object_free(blob);
    }

    void commit_with_a_locked_index_changes_nothing()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        const QStringList entries = index_entries(repo);
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        // Git takes its index lock by creating this file, so an existing one makes writing the
        // index fail. It is created after the first commit, which needs the lock itself.
        write_file(repo.file(QStringLiteral(".git/index.lock")), "");
        const GitResult result = commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second"));
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(QStringLiteral("Commit failed: ")), qPrintable(result.message));
        // HEAD and the index are checked separately: a commit made before the index write failed
        // would move HEAD, while entries staged and not undone would change the list.
        QCOMPARE(commit_message(repo, "HEAD"), QStringLiteral("first"));
        QCOMPARE(index_entries(repo), entries);
        // Once the lock is gone the same commit goes through.
        QFile::remove(repo.file(QStringLiteral(".git/index.lock")));
        QVERIFY(commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second")).ok);
    }

    // What was staged outside Tavri stays staged until it is committed: the index is read from
    // disk before each command, never written back from an old copy.
    void commit_keeps_what_was_staged_elsewhere_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("status_after");
        QTest::newRow("m.txt selected") << true << "M\ta.txt\nM\tm.txt" << "";
        // With nothing selected, m.txt stays modified and unstaged, which is the blank first
        // column in " M m.txt".
        QTest::newRow("nothing selected") << false << "M\ta.txt" << " M m.txt";
    }
    void commit_keeps_what_was_staged_elsewhere()
    {
        QFETCH(bool, select);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("m.txt"), "m\n"}}, QStringLiteral("first"));
        // The handle has read its index before the shell stages.
        QVERIFY(!has_tracked_changes(repo));
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        write_file(repo.file(QStringLiteral("m.txt")), "m2\n");
        bool ok = false;
        git(repo.path, {QStringLiteral("add"), QStringLiteral("a.txt")}, &ok);
        QVERIFY(ok);
        const QStringList paths = select ? QStringList{repo.file(QStringLiteral("m.txt"))} : QStringList();
        const GitResult result = commit_paths(repo, paths, QStringLiteral("second"));
        QCOMPARE(result.message, QStringLiteral("Committed"));
        // QTEST compares with the named column of the current row. In the first row a.txt is
        // expected although only m.txt is selected: selected paths are added to what is staged and
        // do not replace it.
        QTEST(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}), "committed");
        QTEST(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), "status_after");
        // Confirms the content and not just the name; the helper's result has no final newline, so
        // "a2\n" reads as "a2".
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("HEAD:a.txt")}), QStringLiteral("a2"));
    }

    void commit_stages_a_link_as_a_link()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        write_file(repo.file(QStringLiteral("base.txt")), "base\n");
        write_file(place(QStringLiteral("outside.txt")), "outside\n");
        // The three targets differ on purpose: an untracked file inside the repository, a file
        // outside it, and nothing at all. Following the links would stage the wrong content, skip
        // link_out as foreign, or take dangling for a deleted file.
        QVERIFY(QFile::link(QStringLiteral("base.txt"), repo.file(QStringLiteral("link_in"))));
        QVERIFY(QFile::link(QStringLiteral("../outside.txt"), repo.file(QStringLiteral("link_out"))));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), repo.file(QStringLiteral("dangling"))));
        const GitResult result = commit_paths(
            repo, {repo.file(QStringLiteral("link_in")), repo.file(QStringLiteral("link_out")), repo.file(QStringLiteral("dangling"))},
            QStringLiteral("links"));
        // The message has no "skipped" part: link_out lies inside the repository, and where it
        // points does not matter.
        QCOMPARE(result.message, QStringLiteral("Committed"));
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}),
                 QStringLiteral("A\tdangling\nA\tlink_in\nA\tlink_out"));
        // Mode 120000 marks a symbolic link in a git tree; a followed link would be stored as a
        // regular file.
        QVERIFY(git(repo.path, {QStringLiteral("ls-tree"), QStringLiteral("HEAD"), QStringLiteral("link_in")})
                    .startsWith(QStringLiteral("120000 blob")));
        // The blob of a link holds its target text, so this reads "../outside.txt" and not the
        // content "outside\n".
        QCOMPARE(git(repo.path, {QStringLiteral("cat-file"), QStringLiteral("-p"), QStringLiteral("HEAD:link_out")}),
                 QStringLiteral("../outside.txt"));
        // Committing link_in must not pull in its target, so base.txt is still untracked, and no
        // other change is left over.
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QStringLiteral("?? base.txt"));
    }
};

TAVRI_TEST_MAIN(TestGitOpsCommit)
#include "test_gitops_commit.moc"
