// The commit dialog, the branch list, fetch and pull from the menu, and resolving conflicts, on
// real repositories with a bare origin; dialogs answered by ModalScript.
#include "branchesdialog.h"
#include "commitdialog.h"
#include "conflictsdialog.h"
#include "editortab.h"
#include "filetree.h"
#include "gitanswers.h"
#include "gitcli.h"
#include "gitcolors.h"
#include "gitcommands.h"
#include "gitconflicts.h"
#include "gitprogressdialog.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "modalscript.h"
#include "tavritest.h"
#include "treeview.h"

#include <QDir>
#include <QSettings>
#include "libgit2.h"
#include <memory>

using tavri::test::git;
using tavri::test::read_file;
using tavri::test::wait_for_progress;
using tavri::test::write_file;

namespace {

// `command` is cut at each single space, so no argument may hold one: messages are single words,
// log formats have no spaces, and the paths put into a command must have none either.
QString run_git(const QString& folder, const QString& command)
{
    bool ok = false;
    const QString output = git(folder, command.split(QLatin1Char(' ')), &ok);
    // A failed command only warns and the test goes on, so a broken setup step shows up later as a
    // wrong value in some comparison.
    if (!ok)
        qWarning("git %s failed", qPrintable(command));
    return output;
}

// The progress dialog of a fetch from a folder on this machine can open and close between two
// looks of the script, so it may go unseen: each answer here waits out a progress dialog if one
// comes, and otherwise gives the modal to the next of `answers`. `used` counts those given.
QList<ModalScript::Answer> past_progress(const QList<ModalScript::Answer>& answers, std::shared_ptr<int> used)
{
    // There is one wrapper more than there are answers, which leaves room for one progress dialog.
    // With two answers there are three wrappers: if progress is seen, they wait, give answer 0 and
    // give answer 1; if not, the first two give the answers and the third is left over. The
    // wrappers are identical, since the shared `used` and not the position picks the answer.
    QList<ModalScript::Answer> wrapped;
    for (qsizetype i = 0; i <= answers.size(); ++i)
        wrapped.append([answers, used](QWidget* modal) {
            if (qobject_cast<GitProgressDialog*>(modal)) {
                wait_for_progress()(modal);
                return;
            }
            // On failure this returns from the lambda alone, so at() is never reached with an
            // index past the end.
            QVERIFY2(*used < answers.size(), "a dialog beyond the script");
            // The count goes up before the answer runs, so a modal opened from within an answer
            // gets the next one.
            answers.at((*used)++)(modal);
        });
    return wrapped;
}

// Texts come in list order, so comparing them checks the order of the rows as well as their
// wording.
QStringList rows(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// The tinted spans of `tab` in the conflict colour.
int conflict_spans(EditorTab* tab)
{
    // Each match adds true as 1. rgb() leaves out the alpha, so a translucent tint of the colour
    // counts like an opaque one.
    int count = 0;
    for (const QTextEdit::ExtraSelection& selection : tab->extraSelections())
        count += selection.format.background().color().rgb() == tavri::git_colors::conflicted().rgb();
    return count;
}

}  // namespace

// Each test builds its own repositories under the one temporary folder and gets a new window from
// init(). Git run as a separate program prepares the repositories and checks the outcome, so what
// the dialogs report is compared with what Git itself sees.
class TestGitDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Not reset between tests, which keeps folder names unique in the shared folder: the first
    // test gets seed1, origin2 and clone3, the next begins at seed4.
    int made = 0;
    std::unique_ptr<IdeWindow> ide;

    // Only makes up a path; the folder is created by whoever uses it. git clone needs this, as it
    // refuses a target folder that has content.
    QString fresh(const QString& stem) { return dir.path() + QLatin1Char('/') + stem + QString::number(++made); }
    // Looked up in the window at each call, so it may be used only between init() and cleanup(),
    // while `ide` is set.
    GitCommands* commands() const { return ide->findChild<GitCommands*>(); }
    QString status() const { return ide->controls().exit_code->text(); }

    // A bare origin holding a.txt, and a clone of it with an identity of its own.
    QString make_origin()
    {
        const QString seed = fresh(QStringLiteral("seed"));
        tavri::test::make_git_repository(seed);
        write_file(seed + QStringLiteral("/a.txt"), "one\ntwo\nthree\n");
        run_git(seed, QStringLiteral("add -A"));
        run_git(seed, QStringLiteral("commit -q -m base"));
        const QString origin = fresh(QStringLiteral("origin"));
        // Bare, because Git by default refuses a push to the branch checked out in an ordinary
        // repository, and the pull test pushes to master. It runs in the parent folder since the
        // target does not exist yet.
        run_git(dir.path(), QStringLiteral("clone -q --bare ") + seed + QLatin1Char(' ') + origin);
        return origin;
    }
    // With `identity` false the clone has no user name or email, which is the state the identity
    // test starts from.
    QString make_clone(const QString& origin, bool identity = true)
    {
        const QString clone = fresh(QStringLiteral("clone"));
        run_git(dir.path(), QStringLiteral("clone -q ") + origin + QLatin1Char(' ') + clone);
        if (identity) {
            // Without --global this is stored in the clone's own config, so no other repository
            // gets this identity.
            run_git(clone, QStringLiteral("config user.name Test"));
            run_git(clone, QStringLiteral("config user.email test@example.invalid"));
        }
        return clone;
    }
    void open_in_ide(const QString& path)
    {
        ModalScript::run([&] { ide->git_open(); }, {ModalScript::choose_file(path)});
        // A failure here leaves only this helper: the test is marked failed but its next lines
        // still run.
        QVERIFY(ide->project().repository());
    }
    void select_in_tree(const QStringList& paths)
    {
        // Without clearing, files chosen for an earlier commit in the same test would be offered
        // again with the new ones.
        ide->file_tree()->selectionModel()->clearSelection();
        for (const QString& path : paths)
            ide->file_tree()->selectionModel()->select(ide->file_tree()->files->index(path),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    // libgit2 finds the user's own Git settings from the account's home whatever HOME says: it
    // is pointed at this test's home, so a missing identity stays missing and nothing is
    // stored outside the test.
    void initTestCase()
    {
        // Returns the number of initialisations so far, or a negative error. It must come before
        // the search paths are set, and is paired with the shutdown in cleanupTestCase().
        QVERIFY(git_libgit2_init() > 0);
        const QByteArray home = QDir::homePath().toUtf8();
        // The system-wide levels are redirected too, or an identity set for the whole machine
        // would be found and the question for it would never come.
        for (int level : {GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_SYSTEM,
                          GIT_CONFIG_LEVEL_PROGRAMDATA})
            QVERIFY(git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, home.constData()) == 0);
    }
    void cleanupTestCase() { git_libgit2_shutdown(); }
    void init() { ide = std::make_unique<IdeWindow>(); }
    // Runs after a failed test as well, and the last window is gone before cleanupTestCase() shuts
    // the library down.
    void cleanup() { ide.reset(); }

    // One file for each case: a.txt is tracked, changed and selected; b.txt is staged but not
    // selected; c.txt is neither, so it must not be listed; d.txt is staged and then unchecked in
    // the dialog.
    void commit_dialog_lists_selection_and_staged()
    {
        const QString work = make_clone(make_origin());
        open_in_ide(work);
        write_file(work + QStringLiteral("/a.txt"), "changed\n");
        write_file(work + QStringLiteral("/b.txt"), "staged\n");
        write_file(work + QStringLiteral("/c.txt"), "not chosen\n");
        write_file(work + QStringLiteral("/d.txt"), "staged, then unchecked\n");
        run_git(work, QStringLiteral("add b.txt d.txt"));
        select_in_tree({work + QStringLiteral("/a.txt")});
        const QString head = run_git(work, QStringLiteral("rev-parse HEAD"));

        // Escape cancels: nothing is committed or remembered.
        ModalScript::run([&] { ide->git_commit(); }, {[](QWidget* modal) {
                             auto dialog = qobject_cast<CommitDialog*>(modal);
                             QVERIFY(dialog);
                             dialog->message_box()->setEditText(QStringLiteral("not this"));
                             QTest::keyClick(dialog, Qt::Key_Escape);
                         }});
        QCOMPARE(run_git(work, QStringLiteral("rev-parse HEAD")), head);

        QStringList listed;
        ModalScript::run([&] { ide->git_commit(); }, {[&](QWidget* modal) {
                             auto dialog = qobject_cast<CommitDialog*>(modal);
                             QVERIFY(dialog);
                             listed = rows(dialog->files());
                             // Still empty, so the text typed before Escape was not kept.
                             QCOMPARE(dialog->message_box()->count(), 0);
                             // Row 2 because the list holds a.txt, b.txt and d.txt in that order;
                             // c.txt takes no row.
                             dialog->files()->item(2)->setCheckState(Qt::Unchecked);  // d.txt
                             dialog->message_box()->setEditText(QStringLiteral("first message"));
                             dialog->buttons()->buttons().first()->click();
                         }});
        // Compared once the dialog has closed: a failed check inside the answer would return from
        // it before the button is clicked.
        QCOMPARE(listed, (QStringList{"a.txt  (modified)", "b.txt  (new, staged)", "d.txt  (new, staged)"}));
        QCOMPARE(status(), QStringLiteral("Committed"));
        QCOMPARE(run_git(work, QStringLiteral("log -1 --format=%s")), QStringLiteral("first message"));
        // a.txt and b.txt are absent because they were committed. d.txt, staged before, is now
        // untracked: unchecking it took it out of the index but left it on disk.
        QCOMPARE(run_git(work, QStringLiteral("status --porcelain")),
                 QStringLiteral("?? .tavriproject\n?? c.txt\n?? d.txt"));

        // The message is offered again next time.
        select_in_tree({work + QStringLiteral("/c.txt")});
        ModalScript::run([&] { ide->git_commit(); }, {[&](QWidget* modal) {
                             auto dialog = qobject_cast<CommitDialog*>(modal);
                             QVERIFY(dialog);
                             // d.txt is no longer staged and is not selected, so only the new
                             // selection is listed.
                             QCOMPARE(rows(dialog->files()), QStringList{"c.txt  (new)"});
                             QCOMPARE(dialog->message_box()->itemText(0), QStringLiteral("first message"));
                             dialog->reject();
                         }});
    }

    void missing_identity_is_asked_once_and_stored()
    {
        const QString work = make_clone(make_origin(), false);
        open_in_ide(work);
        write_file(work + QStringLiteral("/a.txt"), "changed\n");
        select_in_tree({work + QStringLiteral("/a.txt")});
        // The answers are given in the order the dialogs come: name, email, where to store them,
        // and only then the commit dialog.
        ModalScript::run([&] { ide->git_commit(); },
                         {ModalScript::type_text(QStringLiteral("Ann Example")), ModalScript::type_text(QStringLiteral("ann@example.invalid")),
                          ModalScript::click(tavri::test::en("git_this_repository")), [](QWidget* modal) {
                              auto dialog = qobject_cast<CommitDialog*>(modal);
                              QVERIFY(dialog);
                              dialog->message_box()->setEditText(QStringLiteral("by Ann"));
                              dialog->accept();
                          }});
        QCOMPARE(status(), QStringLiteral("Committed"));
        QCOMPARE(run_git(work, QStringLiteral("log -1 --format=%an<%ae>")), QStringLiteral("Ann Example<ann@example.invalid>"));
        // --local reads the clone's own config alone, which shows that the choice of this
        // repository was followed.
        QCOMPARE(run_git(work, QStringLiteral("config --local user.name")), QStringLiteral("Ann Example"));
    }

    void branch_list_switches_creates_and_deletes()
    {
        const QString work = make_clone(make_origin());
        // The dialog works on this handle, so it lives in an inner block and is destroyed before
        // the handle is freed.
        git_repository* repository = tavri::open_repository(work);
        int asked = 0;
        BranchesDialog::Questions questions;
        // Both questions count in `asked` and decline, so its value shows how many times the
        // dialog asked: 0 after the merged branch is deleted, 1 after the switch, 2 after the
        // unmerged delete.
        questions.confirm_discard = [&](const QStringList&) { ++asked; return false; };
        questions.confirm_unmerged = [&](const QString&) { ++asked; return false; };
        questions.ask_name = [] { return QStringLiteral("feature"); };
        {
            BranchesDialog dialog(repository, questions, nullptr);
            // Local branches come before remote ones, the star marks the current branch, and the
            // arrow points to the branch it follows.
            QCOMPARE(rows(dialog.list()), (QStringList{"* master  \u2192 origin/master", "  origin/master"}));
            dialog.create_btn()->click();
            QCOMPARE(dialog.status(), QStringLiteral("Switched to new branch feature"));
            QCOMPARE(run_git(work, QStringLiteral("rev-parse --abbrev-ref HEAD")), QStringLiteral("feature"));
            QCOMPARE(dialog.selected(), QStringLiteral("feature"));
            // The rows are now feature, master, origin/master.
            dialog.list()->setCurrentRow(1);  // master
            dialog.switch_btn()->click();
            QCOMPARE(dialog.status(), QStringLiteral("Switched to master"));
            QCOMPARE(dialog.selected(), QStringLiteral("master"));
            dialog.list()->setCurrentRow(0);  // feature, merged: deleted without asking
            QCOMPARE(dialog.selected(), QStringLiteral("feature"));
            dialog.delete_btn()->click();
            QCOMPARE(dialog.status(), QStringLiteral("Deleted branch feature"));
            QCOMPARE(asked, 0);
            // A local change is protected as by Branch: declined, nothing changes.
            run_git(work, QStringLiteral("branch other"));
            run_git(work, QStringLiteral("checkout -q other"));
            // `other` must change a.txt too: Git would carry the later local edit along to a
            // branch whose a.txt is the same, and there would be nothing to discard.
            write_file(work + QStringLiteral("/a.txt"), "other\n");
            run_git(work, QStringLiteral("commit -q -am other"));
            run_git(work, QStringLiteral("checkout -q master"));
            write_file(work + QStringLiteral("/a.txt"), "local edit\n");
            // `other` was made outside the dialog, so the list has to be read again before row 1
            // can be that branch.
            dialog.refresh();
            dialog.list()->setCurrentRow(1);
            QCOMPARE(dialog.selected(), QStringLiteral("other"));
            dialog.switch_btn()->click();
            QCOMPARE(asked, 1);
            QCOMPARE(dialog.status(), QStringLiteral("Branch not changed"));
            QCOMPARE(read_file(work + QStringLiteral("/a.txt")), QByteArray("local edit\n"));
            // The declined switch keeps the user's choice, so Delete acts on it, not on master.
            QCOMPARE(dialog.selected(), QStringLiteral("other"));
            // An unmerged branch asks; declined, it stays.
            dialog.delete_btn()->click();
            QCOMPARE(asked, 2);
            // Git prints nothing for a branch that does not exist, so any output means it was
            // kept.
            QVERIFY(!run_git(work, QStringLiteral("branch --list other")).isEmpty());
        }
        tavri::free_repository(repository);
    }

    // Pull meets a conflict: nothing changes until the user asks to resolve; then the file
    // holds the blocks, Next conflict finds them, and Mark resolved and Commit end the merge.
    void pull_with_a_conflict_then_resolve()
    {
        const QString origin = make_origin();
        const QString mine = make_clone(origin), theirs = make_clone(origin);
        write_file(theirs + QStringLiteral("/a.txt"), "one\nTHEIRS\nthree\n");
        run_git(theirs, QStringLiteral("commit -q -am theirs"));
        run_git(theirs, QStringLiteral("push -q origin master"));
        write_file(mine + QStringLiteral("/a.txt"), "one\nOURS\nthree\n");
        run_git(mine, QStringLiteral("commit -q -am ours"));
        open_in_ide(mine);

        ModalScript::run([&] { commands()->fetch(); }, {wait_for_progress()}, false);
        QCOMPARE(status(), QStringLiteral("Fetched from origin"));

        // Declined: the tree is untouched.
        auto used = std::make_shared<int>(0);
        ModalScript::run([&] { commands()->pull(); },
                         past_progress({ModalScript::click(tavri::test::en("git_cancel"))}, used), false);
        // An answer may go unused without failing the script, so this count is what proves that
        // the question was asked.
        QCOMPARE(*used, 1);
        QCOMPARE(status(), QStringLiteral("Merge conflict in: a.txt"));
        QCOMPARE(read_file(mine + QStringLiteral("/a.txt")), QByteArray("one\nOURS\nthree\n"));

        QStringList listed;
        *used = 0;
        // The declined pull left no merge behind, so the same conflict is met again and this time
        // taken up.
        ModalScript::run([&] { commands()->pull(); },
                         past_progress({ModalScript::click(tavri::test::en("git_conflicts")),
                          [&](QWidget* modal) {
                              auto dialog = qobject_cast<ConflictsDialog*>(modal);
                              QVERIFY(dialog);
                              listed = rows(dialog->list());
                              dialog->resolved_btn()->click();  // markers remain: refused
                              QCOMPARE(dialog->status(), QStringLiteral("Conflict markers remain in: a.txt"));
                              dialog->open_btn()->click();
                          }}, used), false);
        QCOMPARE(*used, 2);
        QCOMPARE(listed, QStringList{QStringLiteral("a.txt")});
        // Polled, because the text may reach the editor only after the dialog is done.
        QTRY_VERIFY(ide->current_editor() && ide->current_editor()->toPlainText().contains(QLatin1String("<<<<<<<")));
        // The block shows: its three marker lines and the sides between them in the conflict colour.
        QTRY_COMPARE(conflict_spans(ide->current_editor()), 4);
        commands()->go_to_conflict(true);
        QCOMPARE(status(), QStringLiteral("Conflict 1 of 1"));
        QVERIFY(ide->current_editor()->textCursor().selectedText().startsWith(QLatin1String("<<<<<<<")));

        // Written straight to disk, not typed: the open editor has to take up the change by itself
        // before its tint can go.
        write_file(mine + QStringLiteral("/a.txt"), "one\nBOTH\nthree\n");
        QTRY_COMPARE(conflict_spans(ide->current_editor()), 0);
        ModalScript::run([&] { commands()->show_conflicts(); }, {[](QWidget* modal) {
                             auto dialog = qobject_cast<ConflictsDialog*>(modal);
                             QVERIFY(dialog);
                             dialog->resolved_btn()->click();
                             QCOMPARE(dialog->status(), QStringLiteral("Resolved a.txt"));
                             QCOMPARE(dialog->list()->count(), 0);
                             dialog->reject();
                         }});
        ModalScript::run([&] { ide->git_commit(); }, {[](QWidget* modal) {
                             auto dialog = qobject_cast<CommitDialog*>(modal);
                             QVERIFY(dialog);
                             dialog->message_box()->setEditText(QStringLiteral("Merge origin/master"));
                             dialog->accept();
                         }});
        QCOMPARE(status(), QStringLiteral("Committed"));
        // The line holds the commit's hash and those of its parents: three hashes mean two
        // parents, a real merge. An ordinary commit would give two.
        QCOMPARE(run_git(mine, QStringLiteral("rev-list --parents -n 1 HEAD")).split(QLatin1Char(' ')).size(), 3);
    }

    // Here the conflict is between two local branches that each rewrite the whole of a.txt, so no
    // fetch is involved and no progress dialog has to be allowed for.
    void abort_from_the_conflict_list()
    {
        const QString work = make_clone(make_origin());
        run_git(work, QStringLiteral("checkout -q -b other"));
        write_file(work + QStringLiteral("/a.txt"), "other\n");
        run_git(work, QStringLiteral("commit -q -am other"));
        run_git(work, QStringLiteral("checkout -q master"));
        write_file(work + QStringLiteral("/a.txt"), "master\n");
        run_git(work, QStringLiteral("commit -q -am master"));
        open_in_ide(work);
        // The first answer names the branch to merge, the second chooses to see the conflicts, the
        // third acts in the list that opens.
        ModalScript::run([&] { ide->git_merge(); },
                         {ModalScript::type_text(QStringLiteral("other")), ModalScript::click(tavri::test::en("git_conflicts")),
                          [](QWidget* modal) {
                              auto dialog = qobject_cast<ConflictsDialog*>(modal);
                              QVERIFY(dialog);
                              dialog->abort_btn()->click();
                              QCOMPARE(dialog->status(), QStringLiteral("Merge aborted"));
                              dialog->reject();
                          }});
        QCOMPARE(read_file(work + QStringLiteral("/a.txt")), QByteArray("master\n"));
        // a.txt is not listed, so neither a conflict entry nor a change is left in the index or on
        // disk; the project file is merely untracked.
        QCOMPARE(run_git(work, QStringLiteral("status --porcelain")), QStringLiteral("?? .tavriproject"));
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in this source file; it
// defines the meta-object through which Qt Test finds the private slots.
TAVRI_TEST_MAIN(TestGitDialogs)
#include "test_gitdialogs.moc"
