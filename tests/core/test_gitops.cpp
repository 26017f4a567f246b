#include "gitcli.h"
#include "gitops.h"
#include "gitrepo.h"
#include "tavritest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <git2.h>

using namespace tavri;
using tavri::test::git;
using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// A repository handle freed at the end of a test.
struct Repo {
    git_repository* handle = nullptr;
    QString path;
    ~Repo() { git_repository_free(handle); }
    operator git_repository*() const { return handle; }
    QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
};

QString head_name(git_repository* repository)
{
    git_reference* head = nullptr;
    if (git_repository_head(&head, repository) != 0)
        return QStringLiteral("<none>");
    const QString name = git_repository_head_detached(repository) ? QStringLiteral("<detached>")
                                                                   : QString::fromUtf8(git_reference_name(head));
    git_reference_free(head);
    return name;
}

QString revision_id(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return QString();
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, git_object_id(object));
    git_object_free(object);
    return QString::fromLatin1(text);
}

int parent_count(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return -1;
    const int count = int(git_commit_parentcount(reinterpret_cast<git_commit*>(object)));
    git_object_free(object);
    return count;
}

QString commit_message(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return QString();
    const QString message = QString::fromUtf8(git_commit_message(reinterpret_cast<git_commit*>(object)));
    git_object_free(object);
    return message;
}

// Names and blob ids of the index entries, to see that an operation left the index alone.
QStringList index_entries(git_repository* repository)
{
    git_index* index = nullptr;
    QStringList entries;
    if (git_repository_index(&index, repository) != 0)
        return {QStringLiteral("<no index>")};
    git_index_read(index, 1);
    for (size_t i = 0; i < git_index_entrycount(index); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        char text[GIT_OID_HEXSZ + 1];
        git_oid_tostr(text, sizeof text, &entry->id);
        entries.append(QString::fromUtf8(entry->path) + QLatin1Char('=') + QLatin1String(text));
    }
    git_index_free(index);
    return entries;
}

}  // namespace

class TestGitOps : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString base;

    QString place(const QString& name) const { return base + QLatin1Char('/') + name; }

    // A working repository with an identity of its own (the tests never read the user's).
    void make_work(Repo& repo, const QString& name)
    {
        repo.path = place(name);
        QDir().mkpath(repo.path);
        QVERIFY(init_repository(repo.path).ok);
        QVERIFY(git_repository_open(&repo.handle, QFile::encodeName(repo.path).constData()) == 0);
        git_config* config = nullptr;
        QVERIFY(git_repository_config(&config, repo) == 0);
        git_config_set_string(config, "user.name", "Test User");
        git_config_set_string(config, "user.email", "test@example.invalid");
        git_config_free(config);
    }
    // Writes the files and commits them.
    void commit_files(Repo& repo, const QList<QPair<QString, QByteArray>>& files, const QString& message)
    {
        QStringList paths;
        for (const auto& [name, data] : files) {
            write_file(repo.file(name), data);
            paths.append(repo.file(name));
        }
        const GitResult result = commit_paths(repo, paths, message);
        QVERIFY2(result.ok, qPrintable(result.message));
    }
    QString make_bare(const QString& name)
    {
        const QString path = place(name);
        git_repository* repository = nullptr;
        if (git_repository_init(&repository, QFile::encodeName(path).constData(), 1) != 0)
            return QString();
        git_repository_free(repository);
        return path;
    }
    void add_origin(Repo& repo, const QString& address)
    {
        git_remote* remote = nullptr;
        QVERIFY(git_remote_create(&remote, repo, "origin", address.toUtf8().constData()) == 0);
        git_remote_free(remote);
    }
    void create_branch(Repo& repo, const char* name)
    {
        git_object* head = nullptr;
        git_reference* branch = nullptr;
        QVERIFY(git_revparse_single(&head, repo, "HEAD") == 0);
        QVERIFY(git_branch_create(&branch, repo, name, reinterpret_cast<git_commit*>(head), 0) == 0);
        git_reference_free(branch);
        git_object_free(head);
    }
    void switch_to(Repo& repo, const QString& name)
    {
        const GitResult result = change_branch(repo, name, [](const QStringList&) { return false; });
        QVERIFY2(result.ok, qPrintable(result.message));
    }
    // A work repository with one commit on "master" and a bare origin that has it too.
    void make_published(Repo& repo, QString& origin)
    {
        origin = make_bare(QStringLiteral("origin.git"));
        make_work(repo, QStringLiteral("work"));
        commit_files(repo, {{QStringLiteral("a.txt"), "one\n"}}, QStringLiteral("first"));
        add_origin(repo, origin);
        const GitResult pushed = push_to_origin(repo.path, {});
        QVERIFY2(pushed.ok, qPrintable(pushed.message));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(git_library_init()); }
    void init()
    {
        static int n = 0;
        base = dir.path() + QStringLiteral("/case%1").arg(++n);
        QDir().mkpath(base);
    }

    void init_makes_a_repository_data()
    {
        QTest::addColumn<bool>("with_files");
        QTest::newRow("empty folder") << false;
        QTest::newRow("folder with files") << true;
    }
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
            git_index_add_bypath(index, "new.txt");
            git_index_write(index);
            git_index_free(index);
        }
        QString error;
        QFETCH(bool, changed);
        QCOMPARE(has_tracked_changes(repo, &error), changed);
        QVERIFY(error.isEmpty());
    }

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
        QTest::newRow("remote branch") << "origin/topic" << false << false << "refs/heads/topic"
                                       << "Switched to origin/topic";
        QTest::newRow("name only a remote has") << "topic" << false << false << "refs/heads/topic" << "Switched to topic";
        QTest::newRow("commit") << "HEAD~1" << false << false << "<detached>" << "Switched to HEAD~1";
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
        QVERIFY(push_to_origin(repo.path, {}).ok);
        switch_to(repo, QStringLiteral("master"));
        git_reference* topic = nullptr;
        QVERIFY(git_branch_lookup(&topic, repo, "topic", GIT_BRANCH_LOCAL) == 0);
        QVERIFY(git_branch_delete(topic) == 0);
        git_reference_free(topic);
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
        QCOMPARE(asked, local_change && status != QLatin1String("No such branch: nope") ? 1 : 0);
        const QByteArray expected = head == QLatin1String("refs/heads/feature") ? "feature\n"
                                    : head == QLatin1String("refs/heads/topic") ? "topic\n"
                                    : head == QLatin1String("<detached>")       ? "one\n"
                                    : local_change                              ? "unsaved work\n"
                                                                                : "two\n";
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), expected);
        if (result.ok) {
            QString error;
            QVERIFY(!has_tracked_changes(repo, &error));
        }
        if (head == QLatin1String("refs/heads/topic")) {
            git_buf upstream = GIT_BUF_INIT;
            QVERIFY(git_branch_upstream_name(&upstream, repo, "refs/heads/topic") == 0);
            QCOMPARE(QByteArray(upstream.ptr), QByteArray("refs/remotes/origin/topic"));
            git_buf_dispose(&upstream);
        }
    }

    void commit_of_selected_paths()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("gone.txt"), "g\n"}}, QStringLiteral("first"));
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        write_file(repo.file(QStringLiteral("dir/b.txt")), "b\n");
        write_file(repo.file(QStringLiteral("dir/sub/c.txt")), "c\n");
        write_file(repo.file(QStringLiteral("not-selected.txt")), "n\n");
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
        for (const QString& entry : index_entries(repo))
            names.append(entry.section(QLatin1Char('='), 0, 0));
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("dir/b.txt"), QStringLiteral("dir/sub/c.txt")}));
        QVERIFY(!revision_id(repo, "HEAD:dir/sub/c.txt").isEmpty());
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
    void commit_without_changes()
    {
        QFETCH(bool, unborn);
        QFETCH(bool, outside);
        QFETCH(QString, status);
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        if (!unborn)
            commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        const QString before = revision_id(repo, "HEAD");
        const QString elsewhere = place(QStringLiteral("x.txt"));
        QStringList paths;
        if (outside)
            paths.append(elsewhere);
        else if (!unborn)
            paths.append(repo.file(QStringLiteral("a.txt")));
        const GitResult result = commit_paths(repo, paths, QStringLiteral("empty"));
        QVERIFY(!result.ok);
        QCOMPARE(result.message, outside ? status + elsewhere : status);
        QCOMPARE(revision_id(repo, "HEAD"), before);
    }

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
        write_file(repo.file(QStringLiteral("a.txt")), "not staged\n");
        const GitResult result = commit_paths(repo, {}, QStringLiteral("staged before"));
        QVERIFY(result.ok);
        QCOMPARE(result.message, QStringLiteral("Committed"));
        QCOMPARE(commit_message(repo, "HEAD"), QStringLiteral("staged before"));
        git_object* blob = nullptr;
        QVERIFY(git_revparse_single(&blob, repo, "HEAD:a.txt") == 0);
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
        write_file(repo.file(QStringLiteral(".git/index.lock")), "");
        const GitResult result = commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second"));
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(QStringLiteral("Commit failed: ")), qPrintable(result.message));
        QCOMPARE(commit_message(repo, "HEAD"), QStringLiteral("first"));
        QCOMPARE(index_entries(repo), entries);
        // Once the lock is gone the same commit goes through.
        QFile::remove(repo.file(QStringLiteral(".git/index.lock")));
        QVERIFY(commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second")).ok);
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
    // Branch → Discard: consent covers tracked changes only; an untracked or ignored file where
    // the branch puts one stops the switch and is named, whether or not tracked files changed.
    void switch_never_overwrites_untracked_files_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("tracked_edit");
        QTest::newRow("untracked, with a tracked edit") << "z.txt" << true;
        QTest::newRow("untracked, nothing else changed") << "z.txt" << false;
        QTest::newRow("ignored, with a tracked edit") << "build.log" << true;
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
        QVERIFY(git(repo.path, {QStringLiteral("add"), QStringLiteral("-f"), in_branch}).isEmpty());
        QVERIFY(commit_paths(repo, {}, QStringLiteral("on ovr")).ok);
        switch_to(repo, QStringLiteral("master"));
        QVERIFY(!QFileInfo::exists(repo.file(obstacle)));

        write_file(repo.file(obstacle), "mine\n");
        if (tracked_edit)
            write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        int asked = 0;
        const GitResult result = change_branch(repo, QStringLiteral("ovr"), [&](const QStringList&) {
            ++asked;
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
        commit_files(repo, {{QStringLiteral("z.txt"), "branch text\n"}, {QStringLiteral("a.txt"), "ovr\n"}},
                     QStringLiteral("on ovr"));
        switch_to(repo, QStringLiteral("master"));
        write_file(repo.file(QStringLiteral("a.txt")), "edited\n");
        const GitResult result = change_branch(repo, QStringLiteral("ovr"), [&](const QStringList&) {
            write_file(repo.file(QStringLiteral("z.txt")), "mine\n");
            return true;
        });
        QCOMPARE(result.message, QStringLiteral("Branch failed: untracked files in the way: z.txt"));
        QCOMPARE(git(repo.path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD")}), QStringLiteral("refs/heads/master"));
        QCOMPARE(read_file(repo.file(QStringLiteral("z.txt"))), QByteArray("mine\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("a.txt"))), QByteArray("edited\n"));
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QStringLiteral(" M a.txt\n?? z.txt"));
    }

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
        const QString folder = git(repo.path, {QStringLiteral("mktree")}, &ok, QStringLiteral("100644 blob %1\tpwn.txt\n").arg(pwn).toUtf8());
        QVERIFY(ok);
        const QString link = git(repo.path, {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--stdin")}, &ok, "/tmp");
        const QString a = git(repo.path, {QStringLiteral("rev-parse"), QStringLiteral("HEAD:a.txt")});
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
        const QString staged = git(repo.path, {QStringLiteral("ls-files"), QStringLiteral("-s")});
        const QString status_before = git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")});

        const GitResult result = change_branch(repo, QStringLiteral("evil"), [](const QStringList&) { return true; });
        QVERIFY2(!result.ok, qPrintable(result.message));
        QVERIFY2(result.message.startsWith(QStringLiteral("Branch failed: ")), qPrintable(result.message));
        QCOMPARE(git(repo.path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD")}), QStringLiteral("refs/heads/master"));
        QCOMPARE(git(repo.path, {QStringLiteral("ls-files"), QStringLiteral("-s")}), staged);
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), status_before);
        QCOMPARE(read_file(repo.file(QStringLiteral("b.txt"))), QByteArray(tracked_edit ? "my edit\n" : "b\n"));
        QCOMPARE(read_file(repo.file(QStringLiteral("c/c.txt"))), QByteArray("c\n"));
        QVERIFY(!QFileInfo::exists(repo.file(QStringLiteral("d"))));
        QVERIFY(!QFileInfo(repo.file(QStringLiteral("d"))).isSymLink());
        QCOMPARE(QDir(QFile::decodeName(git_repository_path(repo))).entryList({QStringLiteral("tavri-*")}, QDir::AllEntries),
                 QStringList());

        // A commit of one selected file afterwards holds that file's change only.
        write_file(repo.file(QStringLiteral("a.txt")), "a2\n");
        QVERIFY(commit_paths(repo, {repo.file(QStringLiteral("a.txt"))}, QStringLiteral("second")).ok);
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}),
                 QStringLiteral("M\ta.txt"));
    }

    // What was staged outside Tavri stays staged until it is committed: the index is read from
    // disk before each command, never written back from an old copy.
    void commit_keeps_what_was_staged_elsewhere_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("status_after");
        QTest::newRow("m.txt selected") << true << "M\ta.txt\nM\tm.txt" << "";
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
        QTEST(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}), "committed");
        QTEST(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), "status_after");
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("HEAD:a.txt")}), QStringLiteral("a2"));
    }

    void commit_stages_a_link_as_a_link()
    {
        Repo repo;
        make_work(repo, QStringLiteral("w"));
        commit_files(repo, {{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
        write_file(repo.file(QStringLiteral("base.txt")), "base\n");
        write_file(place(QStringLiteral("outside.txt")), "outside\n");
        QVERIFY(QFile::link(QStringLiteral("base.txt"), repo.file(QStringLiteral("link_in"))));
        QVERIFY(QFile::link(QStringLiteral("../outside.txt"), repo.file(QStringLiteral("link_out"))));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), repo.file(QStringLiteral("dangling"))));
        const GitResult result = commit_paths(
            repo, {repo.file(QStringLiteral("link_in")), repo.file(QStringLiteral("link_out")), repo.file(QStringLiteral("dangling"))},
            QStringLiteral("links"));
        QCOMPARE(result.message, QStringLiteral("Committed"));
        QCOMPARE(git(repo.path, {QStringLiteral("show"), QStringLiteral("--name-status"), QStringLiteral("--format=")}),
                 QStringLiteral("A\tdangling\nA\tlink_in\nA\tlink_out"));
        QVERIFY(git(repo.path, {QStringLiteral("ls-tree"), QStringLiteral("HEAD"), QStringLiteral("link_in")})
                    .startsWith(QStringLiteral("120000 blob")));
        QCOMPARE(git(repo.path, {QStringLiteral("cat-file"), QStringLiteral("-p"), QStringLiteral("HEAD:link_out")}),
                 QStringLiteral("../outside.txt"));
        QCOMPARE(git(repo.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QStringLiteral("?? base.txt"));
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
        const QString folder = kind == QLatin1String("work")   ? repo.path
                               : kind == QLatin1String("bare") ? make_bare(QStringLiteral("b.git"))
                               : kind == QLatin1String("git")  ? repo.file(QStringLiteral(".git"))
                                                               : tavri::test::make_folder(base, QStringLiteral("plain"));
        const GitResult result = check_repository_folder(folder);
        QCOMPARE(result.ok, kind == QLatin1String("work"));
        QCOMPARE(result.message, status + folder);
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

TAVRI_TEST_MAIN(TestGitOps)
#include "test_gitops.moc"
