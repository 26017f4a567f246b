/*
 * Runs the Git commands of the IDE window on throwaway repositories and checks the status text,
 * the files on disk and the repository itself. Modal dialogs block the command that opens them, so
 * a test hands over its answers beforehand and ModalScript plays them while the command runs.
 * Every data row gets a fresh folder and window from init, and cleanup drops the window again. The
 * last tests run GitProgressDialog directly with a worker function of their own, to check how the
 * worker thread and the GUI thread wait for one another.
 */
#include "commitdialog.h"
#include "editortab.h"
#include "filetree.h"
#include "gitanswers.h"
#include "gitcli.h"
#include "gitcredentialsdialog.h"
#include "gitops.h"
#include "gitprogressdialog.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "inputdialog.h"
#include "modalscript.h"
#include "projectfile.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "treeview.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include "libgit2.h"
#include <memory>
#include <thread>

using tavri::test::read_file;
using tavri::test::wait_for_progress;
using tavri::test::write_file;

namespace {

constexpr auto click = &ModalScript::click;

// Writes the message into the commit dialog and commits what it lists.
ModalScript::Answer commit_with(const QString& message)
{
    // The message is captured by value because the answer runs later, when commit_with has long
    // returned. A failed QVERIFY in an answer leaves just the lambda, not the test function around
    // it.
    return [message](QWidget* modal) {
        auto dialog = qobject_cast<CommitDialog*>(modal);
        QVERIFY(dialog);
        dialog->message_box()->setEditText(message);
        dialog->accept();
    };
}

// Waits, in the answer, until the run of `progress` has ended.
void wait_for_end(GitProgressDialog* progress, const std::function<void()>& on_poll = {})
{
    // The answer runs on the GUI thread, so waiting in a nested event loop keeps timers and the
    // worker's requests served; a plain blocking wait would stall the run it waits for.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    if (on_poll)
        QObject::connect(&poll, &QTimer::timeout, on_poll);
    QObject::connect(progress, &QDialog::finished, &loop, &QEventLoop::quit);
    poll.start();
    // A dialog that has already closed will not emit finished again, and the loop would then have
    // nothing to end it. No events are handled between this check and exec, so the signal cannot
    // slip in between.
    if (progress->isVisible())
        loop.exec();
}

// Clicks the progress dialog's Cancel and waits for the worker to stop.
ModalScript::Answer cancel_and_wait()
{
    return [](QWidget* modal) {
        auto progress = qobject_cast<GitProgressDialog*>(modal);
        QVERIFY(progress);
        // The click asks for the stop; the wait that follows keeps this answer from returning
        // while the worker is still winding down.
        progress->cancel_btn->click();
        wait_for_end(progress);
    };
}

// Marks the progress dialog as seen (the worker waits for that before it opens a dialog of its
// own), answers the next modal over it with `inner`, then waits for the run to end.
ModalScript::Answer through_progress(std::atomic<bool>* seen, ModalScript::Answer inner)
{
    // inner is copied into the lambda, but seen is a bare pointer: the flag has to outlive both
    // the script and the worker that reads it.
    return [seen, inner](QWidget* modal) {
        auto progress = qobject_cast<GitProgressDialog*>(modal);
        QVERIFY(progress);
        // Set before waiting. The worker spins on this flag, so setting it after the wait would
        // leave both sides waiting for each other.
        seen->store(true);
        // Captured by reference in the poll below, which is fine because wait_for_end does not
        // return before the polling is over.
        bool used = false;
        wait_for_end(progress, [&] {
            QWidget* next = QApplication::activeModalWidget();
            // Until the worker opens its dialog, the active modal is the progress dialog itself,
            // so that one is passed over.
            if (!used && next && next != progress && next->isVisible()) {
                // Marked before inner runs: if inner handles events, the poll can fire again and
                // would otherwise answer the same dialog twice.
                used = true;
                inner(next);
            }
        });
        // Fails when the run ended without a second dialog, in which case inner was not called.
        QVERIFY(used);
    };
}

QString head_name(git_repository* repository)
{
    // Gives the full reference name, such as refs/heads/master, or an empty string when HEAD
    // cannot be resolved, for instance before the first commit.
    git_reference* head = nullptr;
    if (git_repository_head(&head, repository) != 0)
        return QString();
    const QString name = QString::fromUtf8(git_reference_name(head));
    git_reference_free(head);
    return name;
}

QString revision_id(const QString& repository_path, const char* revision)
{
    // Opens a handle of its own, so the answer comes from the repository on disk and not from the
    // window's handle. Any revision syntax works: "HEAD" gives a commit, "HEAD:b.txt" the file's
    // blob. An empty string means that it did not resolve, which the tests use to show that a file
    // is not in a commit.
    git_repository* repository = nullptr;
    if (git_repository_open(&repository, QFile::encodeName(repository_path).constData()) != 0)
        return QString();
    git_object* object = nullptr;
    QString id;
    if (git_revparse_single(&object, repository, revision) == 0) {
        // One more than the hex digits, for the terminating zero that git_oid_tostr writes.
        char text[GIT_OID_HEXSZ + 1];
        git_oid_tostr(text, sizeof text, git_object_id(object));
        id = QString::fromLatin1(text);
        git_object_free(object);
    }
    git_repository_free(repository);
    return id;
}

}  // namespace

// Tests share nothing but dir, under which every case has its own folder; the window is replaced
// for each one.
class TestGit : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Folder of the current case. make_repository puts origin.git straight into it, so a case can
    // have one origin.
    QString base;
    std::unique_ptr<IdeWindow> ide;

    QString place(const QString& name) const { return tavri::test::make_folder(base, name); }
    QString status() const { return ide->controls().exit_code->text(); }

    // Runs `operation` while `answers` reply to its dialogs; fails on any dialog beyond them.
    QStringList run(const std::function<void()>& operation, QList<ModalScript::Answer> answers = {},
                    bool all_needed = true, std::source_location where = std::source_location::current())
    {
        // Returns a description of each dialog seen, in order. The source location is a default
        // argument, so it names the line of the calling test rather than this one.
        return ModalScript::run(operation, std::move(answers), all_needed, where);
    }

    // A repository with one commit of a.txt, an identity of its own and a bare origin that has it.
    QString make_repository(const QString& name, QString* origin = nullptr)
    {
        // An empty result means that a step failed. When origin is given, it receives the path of
        // the bare repository even if the push then fails.
        const QString path = place(name);
        git_repository* repository = nullptr;
        if (git_repository_init(&repository, QFile::encodeName(path).constData(), 0) != 0)
            return QString();
        git_config* config = nullptr;
        // The identity is written into the repository's own configuration, so commits do not
        // depend on what the machine's user has set.
        git_repository_config(&config, repository);
        git_config_set_string(config, "user.name", "Test User");
        git_config_set_string(config, "user.email", "test@example.invalid");
        git_config_free(config);
        write_file(path + QStringLiteral("/a.txt"), "one\n");
        // The outcome is kept instead of returned at once, so that the handle is still freed
        // below.
        const bool committed = tavri::commit_paths(repository, {path + QStringLiteral("/a.txt")}, QStringLiteral("first")).ok;
        if (origin) {
            *origin = base + QStringLiteral("/origin.git");
            git_repository* bare = nullptr;
            // The last argument, 1, makes it bare. That matters for the push: a repository with a
            // working folder refuses, by default, to have its checked-out branch updated.
            git_repository_init(&bare, QFile::encodeName(*origin).constData(), 1);
            git_repository_free(bare);
            git_remote* remote = nullptr;
            git_remote_create(&remote, repository, "origin", origin->toUtf8().constData());
            git_remote_free(remote);
        }
        git_repository_free(repository);
        // push_to_origin takes a path, not a handle, so the handle used for the setup is released
        // first.
        if (origin && !tavri::push_to_origin(path, {}).ok)
            return QString();
        return committed ? path : QString();
    }
    // Opens `path` as a project through Git Open.
    void git_open(const QString& path) { run([&] { ide->git_open(); }, {ModalScript::choose_file(path)}); }

private Q_SLOTS:
    // A failure in initTestCase makes Qt Test skip the other tests, so a machine without Git gives
    // one clear failure instead of many.
    void initTestCase() { QVERIFY(GIT_INSTALLED); }
    void init()
    {
        // init runs before every data row as well, so the static counter gives case1, case2 and so
        // on, and no row meets files left by another.
        static int n = 0;
        base = dir.path() + QStringLiteral("/case%1").arg(++n);
        QDir().mkpath(base);
        ide = std::make_unique<IdeWindow>();
    }
    void cleanup()
    {
        ide.reset();
        // One test clears this global. Qt Test calls cleanup after a failed check too, so the next
        // test starts with it set again.
        GIT_INSTALLED = true;
    }

    void without_git_only_open_init_and_clone_speak_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("status");
        const char* names[] = {"Open", "Init", "Clone", "Branch", "Commit", "Push", "Merge"};
        // The row number doubles as the index into the command table of the test, so both lists
        // have to keep the same order. Rows 0 to 2 expect the message; the other four expect the
        // text placed beforehand to stay.
        for (int i = 0; i < 7; ++i)
            QTest::newRow(names[i]) << i << (i < 3 ? "Git not installed" : "before");
    }
    void without_git_only_open_init_and_clone_speak()
    {
        QFETCH(int, command);
        const QString path = make_repository(QStringLiteral("repo"));
        // Opened while Git still counts as installed, so the commands find a project with a live
        // repository and the missing Git is what holds them back.
        git_open(path);
        QVERIFY(ide->project().repository());
        GIT_INSTALLED = false;
        ide->controls().exit_code->setText(QStringLiteral("before"));
        void (IdeWindow::*commands[])() = {&IdeWindow::git_open,   &IdeWindow::git_init,          &IdeWindow::git_clone,
                                           &IdeWindow::git_change_branch, &IdeWindow::git_commit, &IdeWindow::git_push,
                                           &IdeWindow::git_merge};
        // No answers are given and no dialog may be listed: without Git a command must stop before
        // it asks for anything, be it a folder, a branch or a message.
        QVERIFY(run([&] { (ide.get()->*commands[command])(); }).isEmpty());
        QTEST(status(), "status");
    }

    void open_data()
    {
        QTest::addColumn<bool>("repository");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("repository without project file") << true << "";
        QTest::newRow("plain folder") << false << "Not git repo ";
        // The flag says whether make_repository is used. This row starts from a plain folder,
        // which the test turns bare, so it shares the checks for a refused folder.
        QTest::newRow("bare repository") << false << "Bare repository, no working folder: ";
    }
    void open()
    {
        QFETCH(bool, repository);
        QFETCH(QString, refusal);
        QString path = repository ? make_repository(QStringLiteral("My Repo")) : place(QStringLiteral("plain"));
        if (refusal.startsWith(QLatin1String("Bare"))) {
            bool ok = false;
            tavri::test::git(path, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare")}, &ok);
            QVERIFY(ok);
        }
        // A leftover message from an earlier command, which both the refusal and the success have
        // to replace.
        ide->controls().exit_code->setText(QStringLiteral("Commit failed: earlier"));
        git_open(path);
        if (!repository) {
            // The refusal texts end in a space so that the path can be appended and the whole
            // status compared.
            QCOMPARE(status(), refusal + path);
            QVERIFY(!ide->project().is_open());
            // A refused folder is left as it was, without a project file written into it.
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("/.tavriproject")));
            return;
        }
        // Compared byte for byte: the name is the folder's, space included, and the git flag is
        // the string "true", not a boolean.
        QCOMPARE(read_file(path + QStringLiteral("/.tavriproject")),
                 QByteArray("{\"name\": \"My Repo\", \"start_command\": \"\", \"debug_command\": \"\", \"git\": \"true\"}"));
        QCOMPARE(ide->project().folder(), path);
        QVERIFY(ide->project().repository());
        QCOMPARE(status(), QStringLiteral("Open repository ") + path);
        // No folder chosen: nothing changes.
        run([&] { ide->git_open(); }, {ModalScript::choose_file(QString())});
        QCOMPARE(ide->project().folder(), path);
    }

    void init_command_data()
    {
        QTest::addColumn<QByteArray>("project_file");
        QTest::addColumn<bool>("handle");
        QTest::newRow("no project file") << QByteArray() << true;
        // The folder does become a repository here, but the flag already in the project file is
        // respected, so the project gets no handle.
        QTest::newRow("project file says false")
            << QByteArray("{\"name\": \"p\", \"start_command\": \"\", \"debug_command\": \"\", \"git\": \"false\"}") << false;
    }
    void init_command()
    {
        QFETCH(QByteArray, project_file);
        QFETCH(bool, handle);
        // A repository open before: its handle never serves the new project.
        git_open(make_repository(QStringLiteral("earlier")));
        QVERIFY(ide->project().repository());
        const QString path = place(QStringLiteral("fresh"));
        // An empty array stands for no file at all, not for an empty file.
        if (!project_file.isEmpty())
            write_file(path + QStringLiteral("/.tavriproject"), project_file);
        run([&] { ide->git_init(); }, {ModalScript::choose_file(path)});
        QVERIFY(tavri::is_repository(path));
        QCOMPARE(status(), QStringLiteral("Initialize repository ") + path);
        QCOMPARE(ide->project().folder(), path);
        // The handle and the flag have to agree. Without the repository opened earlier, a handle
        // wrongly carried over would not show up in the "false" row.
        QCOMPARE(ide->project().repository() != nullptr, handle);
        QCOMPARE(tavri::project_git_flag(*ide->project().record()), handle);
    }

    void clone_data()
    {
        QTest::addColumn<bool>("with_content");
        QTest::newRow("empty folder") << false;
        QTest::newRow("folder with content") << true;
    }
    void clone()
    {
        QFETCH(bool, with_content);
        const QString source = make_repository(QStringLiteral("source"));
        const QString target = place(QStringLiteral("target"));
        if (with_content)
            write_file(target + QStringLiteral("/mine.txt"), "mine");
        // The progress dialog may come and go before it is seen.
        const QStringList seen = run([&] { ide->git_clone(); },
                                     {ModalScript::type_text(source, {.title = QStringLiteral("File")}), ModalScript::choose_file(target), wait_for_progress()},
                                     false);
        // Each entry reads class, title and text, split by bars; this dialog has no text.
        QCOMPARE(seen.value(0), QStringLiteral("InputDialog|File|"));
        if (with_content) {
            // The refusal comes before anything is written: the user's file is intact and no
            // repository was started beside it.
            QCOMPARE(status(), QStringLiteral("Folder is not empty: ") + target);
            QCOMPARE(read_file(target + QStringLiteral("/mine.txt")), QByteArray("mine"));
            QVERIFY(!tavri::is_repository(target));
        }
        else {
            QCOMPARE(status(), QStringLiteral("Cloned into ") + target);
            QCOMPARE(read_file(target + QStringLiteral("/a.txt")), QByteArray("one\n"));
        }
        // The clone is not opened as a project.
        QVERIFY(!ide->project().is_open());
    }

    void branch_data()
    {
        QTest::addColumn<bool>("local_change");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("head");
        // An empty answer means that no question is expected; otherwise it is the caption of the
        // button to click. Just the refused row stays on master.
        QTest::newRow("no local changes") << false << "" << "refs/heads/feature";
        QTest::newRow("changes, consent given") << true << "Discard" << "refs/heads/feature";
        QTest::newRow("changes, consent refused") << true << "Keep" << "refs/heads/master";
    }
    void branch()
    {
        QFETCH(bool, local_change);
        QFETCH(QString, answer);
        QFETCH(QString, head);
        const QString path = make_repository(QStringLiteral("repo"));
        git_open(path);
        {
            // "feature" holds a.txt = "feature"; master keeps "one".
            git_repository* repository = ide->project().repository();
            git_object* head_commit = nullptr;
            git_reference* created = nullptr;
            QVERIFY(git_revparse_single(&head_commit, repository, "HEAD") == 0);
            // The cast holds because HEAD resolves to a commit. The final 0 means not to overwrite
            // an existing branch of that name.
            QVERIFY(git_branch_create(&created, repository, "feature", reinterpret_cast<git_commit*>(head_commit), 0) == 0);
            git_reference_free(created);
            git_object_free(head_commit);
            // The callback stands for the question about discarding changes and says no. Tracked
            // files are unchanged at this point, so the switch has to succeed without it.
            QVERIFY(tavri::change_branch(repository, QStringLiteral("feature"), [](const QStringList&) { return false; }).ok);
            write_file(path + QStringLiteral("/a.txt"), "feature\n");
            QVERIFY(tavri::commit_paths(repository, {path + QStringLiteral("/a.txt")}, QStringLiteral("f")).ok);
            QVERIFY(tavri::change_branch(repository, QStringLiteral("master"), [](const QStringList&) { return false; }).ok);
        }
        // Makes sure that the setup ended on master's content, or the later comparison with
        // "feature" would prove nothing.
        QCOMPARE(read_file(path + QStringLiteral("/a.txt")), QByteArray("one\n"));
        // An open tab with unsaved text keeps it whatever happens on disk.
        ide->add_tab(path + QStringLiteral("/a.txt"));
        auto tab = ide->current_editor();
        QVERIFY(tab);
        tab->setPlainText(QStringLiteral("typed in the tab\n"));
        // The tab with its own text asks once about a change on disk, whoever made it; kept here.
        const QString keep_mine = QStringLiteral("Keep my text");
        if (local_change) {
            // The script lives just for this block, so its answer is used up before the branch
            // command gets a script of its own. The wait also runs the event loop in which the
            // change on disk is noticed.
            ModalScript asked({click(keep_mine)});
            write_file(path + QStringLiteral("/a.txt"), "changed on disk\n");
            QTRY_VERIFY_WITH_TIMEOUT(asked.all_answered(), 5000);
        }
        ide->controls().exit_code->setText(QStringLiteral("before"));

        QList<ModalScript::Answer> answers{ModalScript::type_text(QStringLiteral("feature"), {.title = QStringLiteral("Branch")})};
        if (!answer.isEmpty())
            answers.append(click(answer));
        // Without an earlier question, the checkout's change to the open file brings one; it may
        // come while the command runs or just after.
        const bool asks_later = !local_change;
        if (asks_later)
            answers.append(click(keep_mine));
        // The last answer is optional when the question about the file may come after the command
        // has returned; the block below then takes it up.
        const QStringList seen = run([&] { ide->git_change_branch(); }, answers, !asks_later);
        // Looked up in what was seen, because waiting for a question that has already been
        // answered would run into the timeout.
        if (asks_later && !seen.join(u' ').contains(QStringLiteral("changed by another program"))) {
            ModalScript asked({click(keep_mine)});
            QTRY_VERIFY_WITH_TIMEOUT(asked.all_answered(), 5000);
        }
        if (local_change) {
            // Entry 0 is the branch name dialog, so the warning is entry 1, and it has to list the
            // changed file on a line of its own.
            QVERIFY(seen.value(1).startsWith(QStringLiteral("QMessageBox|Branch|Tracked files have uncommitted changes")));
            QVERIFY2(seen.value(1).contains(QStringLiteral("\na.txt")), qPrintable(seen.value(1)));
        }
        QCOMPARE(head_name(ide->project().repository()), head);
        // Consent lets the checkout overwrite the local change; a refusal leaves it on disk
        // exactly as written.
        QCOMPARE(read_file(path + QStringLiteral("/a.txt")),
                 head.endsWith(QLatin1String("feature")) ? QByteArray("feature\n") : QByteArray("changed on disk\n"));
        QCOMPARE(status(), answer == QLatin1String("Keep") ? QStringLiteral("Branch not changed")
                                                           : QStringLiteral("Switched to feature"));
        // Holds in all three rows: even a checkout that replaced the file does not touch text
        // typed in the tab.
        QCOMPARE(tab->toPlainText(), QStringLiteral("typed in the tab\n"));

        // A reference that does not exist is reported and changes nothing.
        run([&] { ide->git_change_branch(); }, {ModalScript::type_text(QStringLiteral("nope"), {.title = QStringLiteral("Branch")})});
        QCOMPARE(status(), QStringLiteral("No such branch: nope"));
        QCOMPARE(head_name(ide->project().repository()), head);
    }

    void commit_push_and_merge_from_the_menu()
    {
        QString origin;
        const QString path = make_repository(QStringLiteral("repo"), &origin);
        QVERIFY(!path.isEmpty());
        git_open(path);
        write_file(path + QStringLiteral("/b.txt"), "b\n");
        write_file(path + QStringLiteral("/c.txt"), "not selected\n");
        const QString outside = place(QStringLiteral("outside")) + QStringLiteral("/x.txt");
        write_file(outside, "x");

        // Commit stages the tree's selection only.
        ide->file_tree()->selectionModel()->clearSelection();
        // The tree's selection decides what is committed. c.txt is new as well but not selected,
        // so it serves as the counterexample.
        ide->file_tree()->selectionModel()->select(ide->file_tree()->files->index(path + QStringLiteral("/b.txt")),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ide->controls().exit_code->setText(QStringLiteral("Commit failed: earlier"));
        run([&] { ide->git_commit(); }, {commit_with(QStringLiteral("add b"))});
        QCOMPARE(status(), QStringLiteral("Committed"));
        // "HEAD:b.txt" resolves if the commit's tree has that file, so this pair shows that b.txt
        // went in and c.txt did not.
        QVERIFY(!revision_id(path, "HEAD:b.txt").isEmpty());
        QVERIFY(revision_id(path, "HEAD:c.txt").isEmpty());
        // Committing again has nothing staged.
        run([&] { ide->git_commit(); }, {commit_with(QStringLiteral("again"))});
        // b.txt is still selected but equals the committed version, so no empty commit is made.
        QCOMPARE(status(), QStringLiteral("Nothing to commit"));

        // Push reaches the bare origin.
        run([&] { ide->git_push(); }, {wait_for_progress()}, false);
        QCOMPARE(status(), QStringLiteral("Pushed to origin"));
        // The branch in the bare repository points to the very commit that HEAD names locally,
        // which says more than the status text does.
        QCOMPARE(revision_id(origin, "refs/heads/master"), revision_id(path, "HEAD"));

        // Merge with a conflict names the file and changes nothing.
        git_repository* repository = ide->project().repository();
        git_object* head_commit = nullptr;
        git_reference* created = nullptr;
        // HEAD~1 is the first commit, from before b.txt. Both branches then add b.txt with
        // different content, and with no common version to start from the merge must conflict.
        QVERIFY(git_revparse_single(&head_commit, repository, "HEAD~1") == 0);
        QVERIFY(git_branch_create(&created, repository, "other", reinterpret_cast<git_commit*>(head_commit), 0) == 0);
        git_reference_free(created);
        git_object_free(head_commit);
        QVERIFY(tavri::change_branch(repository, QStringLiteral("other"), [](const QStringList&) { return false; }).ok);
        write_file(path + QStringLiteral("/b.txt"), "other b\n");
        QVERIFY(tavri::commit_paths(repository, {path + QStringLiteral("/b.txt")}, QStringLiteral("other")).ok);
        QVERIFY(tavri::change_branch(repository, QStringLiteral("master"), [](const QStringList&) { return false; }).ok);
        // Taken after switching back to master, so it is the commit that a cancelled merge has to
        // leave in place.
        const QString before = revision_id(path, "HEAD");
        // Asked whether to write the conflicts into the files: Cancel keeps the tree as it was.
        run([&] { ide->git_merge(); },
            {ModalScript::type_text(QStringLiteral("other"), {.title = QStringLiteral("Merge")}),
             ModalScript::click(tavri::test::en("git_cancel"))});
        // Cancelling still reports the conflict and its file, while the branch and the file's
        // content stay as they were.
        QCOMPARE(status(), QStringLiteral("Merge conflict in: b.txt"));
        QCOMPARE(revision_id(path, "HEAD"), before);
        QCOMPARE(read_file(path + QStringLiteral("/b.txt")), QByteArray("b\n"));
        // An empty name does nothing.
        ide->controls().exit_code->setText(QStringLiteral("before"));
        run([&] { ide->git_merge(); }, {ModalScript::type_text(QString(), {.title = QStringLiteral("Merge")})});
        QCOMPARE(status(), QStringLiteral("before"));
    }

    // Branch "gone" adds g.txt; with g.txt selected, a switch back removes it. Nothing is
    // selected then, so Commit takes no file the user never chose.
    void a_selected_file_that_goes_leaves_nothing_selected()
    {
        using tavri::test::git;
        const QString path = make_repository(QStringLiteral("repo"));
        git_open(path);
        bool ok = false;
        // Made with the git program, so the branch and its commit arise outside the window, which
        // has the project open meanwhile.
        git(path, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("gone")}, &ok);
        write_file(path + QStringLiteral("/g.txt"), "g\n");
        git(path, {QStringLiteral("add"), QStringLiteral("g.txt")});
        git(path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("g")}, &ok);
        QVERIFY(ok);
        write_file(path + QStringLiteral("/u.txt"), "untracked\n");
        write_file(path + QStringLiteral("/h.txt"), "untracked too\n");
        ide->show();
        ide->file_tree()->files->fetchMore(ide->file_tree()->rootIndex());
        // The file model fills its rows over time, so the count is retried. It also makes sure
        // that g.txt has a row before its index is used.
        QTRY_COMPARE_WITH_TIMEOUT(ide->file_tree()->files->rowCount(ide->file_tree()->rootIndex()), 6, 5000);  // .git, .tavriproject, a g h u
        const QModelIndex g = ide->file_tree()->files->index(path + QStringLiteral("/g.txt"));
        // Sets the current row as well as the selection, as a user's click does; both have to be
        // gone later.
        ide->file_tree()->selectionModel()->setCurrentIndex(g, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(ide->file_tree()->menu->selected_paths(), QStringList{path + QStringLiteral("/g.txt")});

        run([&] { ide->git_change_branch(); }, {ModalScript::type_text(QStringLiteral("master"), {.title = QStringLiteral("Branch")})});
        QCOMPARE(status(), QStringLiteral("Switched to master"));
        // The status comes from the checkout, but the model learns of the deleted file later, so
        // the selection is checked after its row has gone.
        QTRY_COMPARE_WITH_TIMEOUT(ide->file_tree()->files->rowCount(ide->file_tree()->rootIndex()), 5, 5000);
        QCOMPARE(ide->file_tree()->menu->selected_paths(), QStringList());
        // Checked apart from the selection, because Qt's item views by default move the current
        // row to a neighbour when it is removed, and a file the user did not pick could then be
        // taken.
        QVERIFY(!ide->file_tree()->currentIndex().isValid());

        const QString head = revision_id(path, "HEAD");
        run([&] { ide->git_commit(); }, {commit_with(QStringLiteral("nothing chosen"))});
        QCOMPARE(status(), QStringLiteral("Nothing to commit"));
        QCOMPARE(revision_id(path, "HEAD"), head);
        QCOMPARE(git(path, {QStringLiteral("status"), QStringLiteral("--porcelain")}),
                 QStringLiteral("?? .tavriproject\n?? h.txt\n?? u.txt"));
    }

    void progress_dialog_keeps_the_gui_thread_serving()
    {
        // A clone of many objects whose worker waits, at its first report, until the GUI thread
        // has handled a timer event: it only goes on while the GUI thread keeps serving.
        const QString source = make_repository(QStringLiteral("big"));
        git_repository* repository = nullptr;
        QVERIFY(git_repository_open(&repository, QFile::encodeName(source).constData()) == 0);
        QStringList files;
        for (int i = 0; i < 300; ++i) {
            files.append(source + QStringLiteral("/f%1.txt").arg(i));
            // Every file gets different content, as Git stores equal content once: 300 files make
            // 300 blobs to transfer.
            write_file(files.last(), QByteArray::number(i).repeated(40));
        }
        QVERIFY(tavri::commit_paths(repository, files, QStringLiteral("many")).ok);
        git_repository_free(repository);

        // Atomic because the GUI thread counts up while the worker reads.
        std::atomic<int> ticks{0};
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(1);
        const QString target = base + QStringLiteral("/copy");
        int updates = 0;
        bool waited = false;
        GitProgressDialog dialog(QStringLiteral("Clone"), ide.get());
        ModalScript script({wait_for_progress(&updates)});
        script.all_needed = false;  // the dialog may come and go between two looks
        const tavri::GitResult result = dialog.run([&](const tavri::RemoteCallbacks& callbacks) {
            // A copy with just the progress callback replaced; the others, such as the check for a
            // cancel, still reach the dialog.
            tavri::RemoteCallbacks hooked = callbacks;
            // forward holds the dialog's own callback by value, so the hook can pass reports on
            // without calling itself.
            hooked.progress = [&, forward = callbacks.progress](const tavri::TransferProgress& progress) {
                if (!waited) {
                    const int seen = ticks.load();
                    // Waits for three more timer events. If the dialog blocked the GUI thread
                    // while the worker runs, the count would stand still and the test would hang
                    // here.
                    while (ticks.load() < seen + 3)
                        std::this_thread::yield();
                    waited = true;
                }
                forward(progress);
            };
            return tavri::clone_repository(source, target, hooked);
        });
        QVERIFY2(result.ok, qPrintable(result.message));
        // Without a single report the wait above would not have happened, and the clone's success
        // would say nothing about the GUI thread.
        QVERIFY(waited);
        QVERIFY2(dialog.updates > 1, qPrintable(QString::number(dialog.updates)));
        // A finished run leaves the bar at 1000, whatever the number of objects.
        QCOMPARE(dialog.bar->value(), 1000);
        QCOMPARE(script.unexpected, 0);
    }

    void cancel_stops_the_worker()
    {
        GitProgressDialog dialog(QStringLiteral("Push"), ide.get());
        ModalScript script({cancel_and_wait()});
        const tavri::GitResult result = dialog.run([](const tavri::RemoteCallbacks& callbacks) {
            // Reports until the user's cancel arrives.
            tavri::TransferProgress progress;
            progress.push = true;
            progress.total_objects = 1000000;
            // Nothing but the cancel ends this loop, so a click that does not reach the worker
            // shows as a hanging test.
            while (!callbacks.cancelled()) {
                // The remainder keeps the count below the total, from 999999 back to 0, so the
                // transfer does not look complete before the cancel.
                progress.received_objects = (progress.received_objects + 1) % progress.total_objects;
                callbacks.progress(progress);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return tavri::GitResult{false, QStringLiteral("Push cancelled")};
        });
        // The dialog hands back the worker's own result unchanged, here the message returned after
        // the loop.
        QCOMPARE(result.message, QStringLiteral("Push cancelled"));
        QVERIFY(script.all_answered());
        QCOMPARE(script.unexpected, 0);
    }

    void credentials_are_asked_on_the_gui_thread_data()
    {
        QTest::addColumn<bool>("give");
        QTest::newRow("given") << true;
        QTest::newRow("cancelled") << false;
    }
    void credentials_are_asked_on_the_gui_thread()
    {
        QFETCH(bool, give);
        GitProgressDialog dialog(QStringLiteral("Clone"), ide.get());
        std::atomic<bool> seen{false};
        // Two dialogs share this one answer: the progress dialog opens first, and the lambda is
        // played on the credentials dialog above it.
        ModalScript script({through_progress(&seen, [give](QWidget* modal) {
            auto asking = qobject_cast<GitCredentialsDialog*>(modal);
            QVERIFY(asking);
            QCOMPARE(asking->label->text(), QStringLiteral("Sign in to https://example.org/r.git"));
            // The user name passed to the callback is already filled in, so the user has just the
            // secret to type.
            QCOMPARE(asking->user_name->text(), QStringLiteral("ann"));
            QCOMPARE(asking->secret->echoMode(), QLineEdit::Password);
            // Filled in for both rows, so the cancelled one also shows that typed text is not
            // passed on.
            asking->secret->setText(QStringLiteral("t0ken"));
            give ? asking->ok_btn->click() : asking->cancel_btn->click();
        })});
        // Taken here, on the test's own thread, for the worker to compare itself with.
        const QThread* gui = QThread::currentThread();
        const tavri::GitResult result = dialog.run([gui, &seen](const tavri::RemoteCallbacks& callbacks) {
            // Reported through the result, so the comparison of messages on the GUI thread shows
            // what went wrong.
            if (QThread::currentThread() == gui)
                return tavri::GitResult{false, QStringLiteral("ran on the GUI thread")};
            // Without this wait the credentials dialog could open before the script has looked at
            // the progress dialog, and the script would then take the wrong one for it.
            while (!seen.load())
                std::this_thread::yield();
            // Called on the worker, which gets its value once the dialog on the GUI thread has
            // closed. A cancelled dialog gives an empty answer, so it has to be tested before its
            // fields are read.
            const auto answer = callbacks.ask_credentials(QStringLiteral("https://example.org/r.git"), QStringLiteral("ann"));
            return answer ? tavri::GitResult{true, answer->user + QLatin1Char(':') + answer->secret}
                          : tavri::GitResult{false, QStringLiteral("declined")};
        });
        QCOMPARE(result.ok, give);
        QCOMPARE(result.message, give ? QStringLiteral("ann:t0ken") : QStringLiteral("declined"));
        QVERIFY(script.all_answered());
        QCOMPARE(script.unexpected, 0);
    }
};

TAVRI_TEST_MAIN(TestGit)
#include "test_git.moc"
