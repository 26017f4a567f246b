// Git commands that reach another repository: clone, push, their progress and credentials.
#include "gitops_fixture.h"

class TestGitOpsRemote : public QObject, public GitOpsFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { set_up_once(); }
    void init() { set_up(); }

    void clone_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("with_content");
        QTest::newRow("empty existing folder") << "into" << true << false;
        QTest::newRow("missing folder") << "new/deeper" << false << false;
        QTest::newRow("folder with content") << "full" << true << true;
    }
    void clone()
    {
        QFETCH(QString, target);
        QFETCH(bool, existing);
        QFETCH(bool, with_content);
        Repo repo;
        QString origin;
        make_published(repo, origin);
        const QString folder = place(target);
        if (existing)
            QDir().mkpath(folder);
        if (with_content)
            write_file(folder + QStringLiteral("/mine.txt"), "mine");

        const GitResult result = clone_repository(origin, folder, {});
        if (with_content) {
            QVERIFY(!result.ok);
            QCOMPARE(result.message, QStringLiteral("Folder is not empty: ") + folder);
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{QStringLiteral("mine.txt")});
            return;
        }
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.message, QStringLiteral("Cloned into ") + folder);
        // The folder itself holds the clone, with the files checked out.
        QVERIFY(is_repository(folder));
        QCOMPARE(read_file(folder + QStringLiteral("/a.txt")), QByteArray("one\n"));
    }

    void clone_failure_leaves_no_folder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled into a new folder") << false << true;
        QTest::newRow("cancelled into new nested folders") << false << true;
        QTest::newRow("cancelled into an empty folder") << true << true;
        QTest::newRow("missing source") << false << false;
    }
    void clone_failure_leaves_no_folder()
    {
        QFETCH(bool, existing);
        QFETCH(bool, cancel);
        Repo repo;
        QString origin;
        make_published(repo, origin);
        const bool nested = QByteArray(QTest::currentDataTag()).contains("nested");
        const QString folder = place(nested ? QStringLiteral("target/inner") : QStringLiteral("target"));
        if (existing)
            QDir().mkpath(folder);
        const QString source = cancel ? origin : place(QStringLiteral("nothing-here.git"));

        bool stop = false;
        RemoteCallbacks callbacks;
        callbacks.progress = [&](const TransferProgress&) { stop = true; };
        callbacks.cancelled = [&] { return cancel && stop; };
        const GitResult result = clone_repository(source, folder, callbacks);
        QVERIFY(!result.ok);
        if (cancel)
            QCOMPARE(result.message, QStringLiteral("Clone cancelled"));
        else
            QCOMPARE(result.message, QStringLiteral("Clone failed: folder does not exist: ") + source);
        QCOMPARE(QFileInfo::exists(folder), existing);
        QCOMPARE(QFileInfo::exists(place(QStringLiteral("target"))), existing);
        if (existing)
            QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void clone_of_many_objects_reports_progress()
    {
        Repo repo;
        make_work(repo, QStringLiteral("big"));
        QList<QPair<QString, QByteArray>> files;
        for (int i = 0; i < 300; ++i)
            files.append({QStringLiteral("f%1.txt").arg(i), QByteArray::number(i).repeated(50)});
        commit_files(repo, files, QStringLiteral("many"));

        QList<TransferProgress> reports;
        RemoteCallbacks callbacks;
        callbacks.progress = [&](const TransferProgress& progress) { reports.append(progress); };
        const QString folder = place(QStringLiteral("copy"));
        QVERIFY(clone_repository(repo.path, folder, callbacks).ok);
        QVERIFY2(reports.size() > 1, qPrintable(QString::number(reports.size())));
        QVERIFY(reports.last().total_objects >= 301);
        QCOMPARE(reports.last().received_objects, reports.last().total_objects);
        QCOMPARE(progress_permille(reports.last()), 1000);
        QCOMPARE(read_file(folder + QStringLiteral("/f299.txt")), QByteArray("299").repeated(50));
    }

    void https_clone_checks_the_certificate_and_asks_for_credentials()
    {
        Repo repo;
        QString origin;
        make_published(repo, origin);
        const QString cert = place(QStringLiteral("cert.pem"));
        const QString key = place(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        QProcess server;
        server.start(QStringLiteral("python3"), {QStringLiteral(TAVRI_FIXTURES "/git-https/server.py"), base, cert, key,
                                                QStringLiteral("ann"), QStringLiteral("s3cret")});
        QVERIFY(server.waitForReadyRead(30000));
        const QString host = QStringLiteral("127.0.0.1:") + QString::fromLatin1(server.readLine()).trimmed();
        const QString address = QStringLiteral("https://") + host + QStringLiteral("/origin.git");

        QStringList asked;
        const QStringList secrets{QStringLiteral("wrong"), QStringLiteral("s3cret")};
        RemoteCallbacks callbacks;
        callbacks.ask_credentials = [&](const QString& shown, const QString&) {
            asked.append(shown);
            return std::optional<Credentials>(Credentials{QStringLiteral("ann"), secrets.value(asked.size() - 1)});
        };
        // A certificate nobody vouches for is refused before anything is asked.
        GitResult result = clone_repository(address, place(QStringLiteral("untrusted")), callbacks);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(QStringLiteral("Clone failed: ")), qPrintable(result.message));
        QVERIFY(asked.isEmpty());
        QVERIFY(!QFileInfo::exists(place(QStringLiteral("untrusted"))));

        // With the test certificate trusted: asked until the password fits.
        QVERIFY(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, QFile::encodeName(cert).constData(), nullptr) == 0);
        result = clone_repository(address, place(QStringLiteral("asked")), callbacks);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(asked, QStringList(2, address));
        QCOMPARE(read_file(place(QStringLiteral("asked/a.txt"))), QByteArray("one\n"));

        // A password inside the address is used without asking and never written to disk.
        result = clone_repository(QStringLiteral("https://ann:s3cret@") + host + QStringLiteral("/origin.git"),
                                  place(QStringLiteral("inline")), callbacks);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(asked.size(), 2);
        const QByteArray config = read_file(place(QStringLiteral("inline/.git/config")));
        QVERIFY(config.contains("https://ann@127.0.0.1"));
        QVERIFY(!config.contains("s3cret"));
        server.kill();
        server.waitForFinished();
    }

    void progress_texts_data()
    {
        QTest::addColumn<bool>("push");
        QTest::addColumn<unsigned>("received");
        QTest::addColumn<unsigned>("indexed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("permille");
        QTest::newRow("receiving") << false << 5u << 0u << "Receiving objects 5/10, 2 KiB" << 250;
        QTest::newRow("indexing") << false << 10u << 5u << "Indexing objects 5/10, 2 KiB" << 750;
        QTest::newRow("pushing") << true << 4u << 0u << "Pushing objects 4/10, 2 KiB" << 400;
    }
    void progress_texts()
    {
        QFETCH(bool, push);
        QFETCH(unsigned, received);
        QFETCH(unsigned, indexed);
        TransferProgress progress;
        progress.push = push;
        progress.total_objects = 10;
        progress.received_objects = received;
        progress.indexed_objects = indexed;
        progress.bytes = 2048;
        QTEST(progress_text(progress), "text");
        QTEST(progress_permille(progress), "permille");
    }

    void address_passwords_are_split_off_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("password") << "https://ann:s3cret@example.org/r.git" << "https://ann@example.org/r.git" << "ann"
                                  << "s3cret";
        QTest::newRow("user only") << "https://ann@example.org/r.git" << "https://ann@example.org/r.git" << "ann" << "";
        QTest::newRow("local path") << "/srv/git/r.git" << "/srv/git/r.git" << "" << "";
    }
    void address_passwords_are_split_off()
    {
        QFETCH(QString, address);
        const SplitAddress split = split_address(address);
        QTEST(split.address, "clean");
        QTEST(split.user, "user");
        QTEST(split.password, "password");
    }

    void https_credentials_are_asked_for()
    {
        QStringList asked;
        std::optional<Credentials> answer = Credentials{QStringLiteral("ann"), QStringLiteral("token")};
        RemoteCallbacks callbacks;
        callbacks.ask_credentials = [&](const QString& address, const QString& user) {
            asked.append(address + QLatin1Char('|') + user);
            return answer;
        };
        CredentialProvider provider(callbacks, QStringLiteral("from-address"));
        git_credential* credential = nullptr;
        const char* url = "https://ann@example.org/r.git";
        // The address's password first, without asking.
        QCOMPARE(provider.acquire(&credential, url, "ann", GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
        QCOMPARE(credential->credtype, GIT_CREDENTIAL_USERPASS_PLAINTEXT);
        QCOMPARE(QByteArray(reinterpret_cast<git_credential_userpass_plaintext*>(credential)->password),
                 QByteArray("from-address"));
        git_credential_free(credential);
        QVERIFY(asked.isEmpty());
        // Then the user is asked (the address shown without user info), at most three times.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(provider.acquire(&credential, url, "ann", GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
            QCOMPARE(QByteArray(reinterpret_cast<git_credential_userpass_plaintext*>(credential)->password),
                     QByteArray("token"));
            git_credential_free(credential);
        }
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.first(), QStringLiteral("https://example.org/r.git|ann"));
        QCOMPARE(provider.acquire(&credential, url, "ann", GIT_CREDENTIAL_USERPASS_PLAINTEXT), int(GIT_EAUTH));
        QCOMPARE(asked.size(), 3);

        CredentialProvider declining(callbacks);
        answer.reset();
        QCOMPARE(declining.acquire(&credential, url, nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT), int(GIT_EUSER));
        QVERIFY(declining.declined);
    }

    void ssh_uses_the_default_key_files()
    {
        const QString key = QDir::homePath() + QStringLiteral("/.ssh/id_ecdsa");
        write_file(key, "not a real key");
        RemoteCallbacks callbacks;
        bool asked = false;
        callbacks.ask_credentials = [&](const QString&, const QString&) {
            asked = true;
            return std::optional<Credentials>();
        };
        const QByteArray agent = qgetenv("SSH_AUTH_SOCK");
        qunsetenv("SSH_AUTH_SOCK");
        CredentialProvider provider(callbacks);
        git_credential* credential = nullptr;
        QCOMPARE(provider.acquire(&credential, "ssh://git@example.org/r.git", "git", GIT_CREDENTIAL_SSH_KEY), 0);
        QCOMPARE(credential->credtype, GIT_CREDENTIAL_SSH_KEY);
        git_credential_free(credential);
        // No further key file and no password prompt for SSH: the request fails.
        QCOMPARE(provider.acquire(&credential, "ssh://git@example.org/r.git", "git", GIT_CREDENTIAL_SSH_KEY),
                 int(GIT_EAUTH));
        QVERIFY(!asked);
        if (!agent.isEmpty())
            qputenv("SSH_AUTH_SOCK", agent);
        QFile::remove(key);
    }

    void push_reaches_origin()
    {
        Repo repo;
        QString origin;
        make_published(repo, origin);
        commit_files(repo, {{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("second"));
        int reports = 0;
        RemoteCallbacks callbacks;
        callbacks.progress = [&](const TransferProgress& progress) {
            QVERIFY(progress.push);
            ++reports;
        };
        const GitResult result = push_to_origin(repo.path, callbacks);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.message, QStringLiteral("Pushed to origin"));
        QVERIFY(reports > 0);
        Repo bare;
        QVERIFY(git_repository_open(&bare.handle, QFile::encodeName(origin).constData()) == 0);
        QCOMPARE(revision_id(bare, "refs/heads/master"), revision_id(repo, "HEAD"));
        QCOMPARE(revision_id(repo, "refs/remotes/origin/master"), revision_id(repo, "HEAD"));
    }

    void push_failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("status");
        QTest::newRow("no origin") << "no origin" << "No remote origin";
        QTest::newRow("no commits") << "unborn" << "Nothing to push: no commits yet";
        QTest::newRow("origin gone") << "missing" << "Push failed: ";
        QTest::newRow("origin ahead") << "diverged" << "Push failed: cannot push because";
    }
    void push_failures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, status);
        Repo repo;
        if (setup == QLatin1String("no origin") || setup == QLatin1String("unborn")) {
            make_work(repo, QStringLiteral("w"));
            if (setup == QLatin1String("unborn"))
                add_origin(repo, make_bare(QStringLiteral("o.git")));
            else
                commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        }
        else {
            QString origin;
            make_published(repo, origin);
            if (setup == QLatin1String("missing"))
                QVERIFY(QDir(origin).removeRecursively());
            else {
                // Another clone moves origin on; this repository's own commit is then no fast-forward.
                const QString other = place(QStringLiteral("other"));
                QVERIFY(clone_repository(origin, other, {}).ok);
                Repo second;
                second.path = other;
                QVERIFY(git_repository_open(&second.handle, QFile::encodeName(other).constData()) == 0);
                git_config* config = nullptr;
                git_repository_config(&config, second);
                git_config_set_string(config, "user.name", "Other");
                git_config_set_string(config, "user.email", "other@example.invalid");
                git_config_free(config);
                commit_files(second, {{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("theirs"));
                QVERIFY(push_to_origin(other, {}).ok);
            }
            commit_files(repo, {{QStringLiteral("c.txt"), "c\n"}}, QStringLiteral("mine"));
        }
        const QString head = revision_id(repo, "HEAD");
        const GitResult result = push_to_origin(repo.path, {});
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(status), qPrintable(result.message));
        QCOMPARE(revision_id(repo, "HEAD"), head);
    }

    void push_to_a_relative_remote()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        make_bare(QStringLiteral("remote.git"));
        bool ok = false;
        git(repo.path, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), QStringLiteral("../remote.git")}, &ok);
        QVERIFY(ok);
        const GitResult result = push_to_origin(QFile::decodeName(git_repository_path(repo)), {});
        QCOMPARE(result.message, QStringLiteral("Pushed to origin"));
        QCOMPARE(git(place(QStringLiteral("remote.git")), {QStringLiteral("rev-parse"), QStringLiteral("master")}),
                 git(repo.path, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
        // The address in the configuration stays as the user wrote it.
        QCOMPARE(git(repo.path, {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}),
                 QStringLiteral("../remote.git"));
        git(repo.path, {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), QStringLiteral("../gone.git")});
        QCOMPARE(push_to_origin(repo.path, {}).message, QStringLiteral("Push failed: folder does not exist: ../gone.git"));
    }
};

TAVRI_TEST_MAIN(TestGitOpsRemote)
#include "test_gitops_remote.moc"
