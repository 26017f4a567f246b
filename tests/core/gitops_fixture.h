/*
 * Builds throwaway repositories for the Git command tests and reads their state back through
 * libgit2 itself, so that a result is not judged by the commands under test. set_up_once has to
 * run before the first repository is touched, and set_up before any helper that builds a path,
 * because place starts from base. make_work opens the handle that the later helpers reach through
 * Repo. The helpers returning void check with QVERIFY, whose failure by default leaves only the
 * helper, not the test that called it.
 */
#pragma once
// What the Git command tests share: repositories with an identity of their own in a temporary
// folder, a bare origin, and readers of what a repository holds.
#include "gitcli.h"
#include "gitops.h"
#include "gitrepo.h"
#include "tavritest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include "libgit2.h"

using namespace tavri;
using tavri::test::git;
using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// A repository handle freed at the end of a test.
struct Repo {
    // Stays null until make_work opens the repository; git_repository_free accepts null, so an
    // unused Repo can be destroyed too. The helpers take a Repo by reference because its
    // destructor frees this handle.
    git_repository* handle = nullptr;
    QString path;
    ~Repo() { git_repository_free(handle); }
    // Lets a Repo be passed straight to libgit2 calls and to the readers below.
    operator git_repository*() const { return handle; }
    QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
};

inline QString head_name(git_repository* repository)
{
    git_reference* head = nullptr;
    if (git_repository_head(&head, repository) != 0)
        return QStringLiteral("<none>");
    const QString name = git_repository_head_detached(repository) ? QStringLiteral("<detached>")
                                                                   : QString::fromUtf8(git_reference_name(head));
    git_reference_free(head);
    return name;
}

// Takes any revparse expression, so "HEAD" gives a commit id and "HEAD:a.txt" the id of that
// file's blob. An expression that does not resolve gives an empty string.
inline QString revision_id(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return QString();
    // One byte more than the hexadecimal digits, for the terminating null that git_oid_tostr
    // writes.
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, git_object_id(object));
    git_object_free(object);
    return QString::fromLatin1(text);
}

// The revision must name a commit, since the object is cast without a look at its type. A root
// commit gives 0 and a merge of two branches 2, so -1 can stand for a revision that does not
// resolve.
inline int parent_count(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return -1;
    const int count = int(git_commit_parentcount(reinterpret_cast<git_commit*>(object)));
    git_object_free(object);
    return count;
}

inline QString commit_message(git_repository* repository, const char* revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, revision) != 0)
        return QString();
    const QString message = QString::fromUtf8(git_commit_message(reinterpret_cast<git_commit*>(object)));
    git_object_free(object);
    return message;
}

// Names and blob ids of the index entries, to see that an operation left the index alone.
inline QStringList index_entries(git_repository* repository)
{
    git_index* index = nullptr;
    QStringList entries;
    if (git_repository_index(&index, repository) != 0)
        return {QStringLiteral("<no index>")};
    // The repository hands out its cached index; the forced read replaces that with what is on
    // disk, so changes made through another handle are seen.
    git_index_read(index, 1);
    for (size_t i = 0; i < git_index_entrycount(index); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        char text[GIT_OID_HEXSZ + 1];
        git_oid_tostr(text, sizeof text, &entry->id);
        // One entry reads "path=id". The stage is left out, so a path in conflict appears once for
        // each stage it has.
        entries.append(QString::fromUtf8(entry->path) + QLatin1Char('=') + QLatin1String(text));
    }
    git_index_free(index);
    return entries;
}

}  // namespace

// Test classes derive from this to reach the protected helpers. Destroying the object removes the
// temporary folder and every case folder in it.
class GitOpsFixture {
protected:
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
        // libgit2 writes to the highest-priority level, normally the repository's own
        // configuration file, so commits made here get this identity and the user's settings stay
        // as they are.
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
        // commit_paths receives full paths, although the callers name files relative to the
        // repository.
        const GitResult result = commit_paths(repo, paths, message);
        QVERIFY2(result.ok, qPrintable(result.message));
    }
    QString make_bare(const QString& name)
    {
        const QString path = place(name);
        git_repository* repository = nullptr;
        // The final 1 asks for a bare repository. A failure is reported as an empty path because
        // QVERIFY cannot be used in a function that returns a value.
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
    // The branch starts at the commit HEAD names, so one must exist, and HEAD itself does not
    // move; switch_to does that. With 0 for force, an existing branch of that name makes the check
    // fail.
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
        // The commit and the remote must both be in place by now: the push is given only the
        // folder and finds "origin" in the repository's configuration.
        const GitResult pushed = push_to_origin(repo.path, {});
        QVERIFY2(pushed.ok, qPrintable(pushed.message));
    }

    // What every test starts from.
    static void set_up_once() { QVERIFY(git_library_init()); }
    void set_up()
    {
        // The counter is shared by all fixture objects in the program and never reset, so each
        // call gets a folder of its own: "case1", then "case2".
        static int n = 0;
        base = dir.path() + QStringLiteral("/case%1").arg(++n);
        QDir().mkpath(base);
    }
};
