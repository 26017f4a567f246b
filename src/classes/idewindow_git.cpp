// Git commands of the main window: the dialogs and the status line around the repository work
// of gitops, with clone and push on a worker thread behind a progress dialog.
#include "branchesdialog.h"
#include "commitdialog.h"
#include "conflictsdialog.h"
#include "defaults.h"
#include "editortab.h"
#include "gitcommit.h"
#include "gitconflicts.h"
#include "gitops.h"
#include "gitprogressdialog.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "inputdialog.h"
#include "paths.h"
#include "texts.h"
#include "treeview.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <git2.h>

// Decided once when the program starts: libgit2 could be initialised.
bool GIT_INSTALLED = tavri::git_library_init();

namespace {

const QString NOT_INSTALLED = QStringLiteral("Git not installed");

// A folder chosen by the user, starting in the home folder; empty when none was chosen.
QString choose_git_folder(IdeWindow* ide)
{
    return tavri::to_slashes(QFileDialog::getExistingDirectory(ide, QString(), tavri::USER()));
}

// The one-line input dialog, its text taken however it was closed.
QString ask_text(IdeWindow* ide, const QString& title, const QString& label)
{
    InputDialog dialog(title, label, ide);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    return dialog.text_value();
}

// Consent to discard uncommitted changes of tracked files; keeping them is the default.
bool confirm_discard(IdeWindow* ide, const QStringList& files)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Branch"), tavri::discard_question(files),
                    QMessageBox::NoButton, ide);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == discard;
}

bool usable(IdeWindow* ide) { return GIT_INSTALLED && ide->git_repo; }

QString ui_text(const char* key) { return tavri::text(key, tavri::current_language()); }

// A yes/no question whose safe answer is the default and Escape's.
bool ask(IdeWindow* ide, const QString& title, const QString& question, const QString& yes, const QString& no)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, ide);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* yes_button = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* no_button = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(no_button);
    box.setEscapeButton(no_button);
    box.exec();
    return box.clickedButton() == yes_button;
}

QString work_folder_of(git_repository* repository)
{
    const char* workdir = git_repository_workdir(repository);
    return workdir ? QDir::cleanPath(QFile::decodeName(workdir)) : QString();
}

// Asks once for a name and email when commits would have none, and stores them where the user
// says; false when the user gave up.
bool ensure_identity(IdeWindow* ide, git_repository* repository)
{
    if (tavri::has_identity(repository))
        return true;
    const QString name = ask_text(ide, QStringLiteral("Commit"), ui_text("git_name"));
    if (name.trimmed().isEmpty())
        return false;
    const QString email = ask_text(ide, QStringLiteral("Commit"), ui_text("git_email"));
    if (email.trimmed().isEmpty())
        return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Commit"), ui_text("git_identity_question"),
                    QMessageBox::NoButton, ide);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* here = box.addButton(ui_text("git_this_repository"), QMessageBox::AcceptRole);
    QPushButton* everywhere = box.addButton(ui_text("git_all_repositories"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(ui_text("git_cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(here);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != here && box.clickedButton() != everywhere)
        return false;
    const tavri::GitResult stored = tavri::store_identity(repository, name, email, box.clickedButton() == everywhere);
    if (!stored.ok)
        ide->exit_code->setText(stored.message);
    return stored.ok;
}

// After a merge that stopped on conflicts: offers to write them into the files and lists them.
void offer_resolution(IdeWindow* ide, const QString& name, const tavri::GitResult& result)
{
    ide->exit_code->setText(result.message);
    if (!result.message.startsWith(QLatin1String("Merge conflict in: ")))
        return;
    if (!ask(ide, QStringLiteral("Merge"), ui_text("git_resolve_question").arg(result.message), ui_text("git_conflicts"),
             ui_text("git_cancel")))
        return;
    ide->exit_code->setText(tavri::merge_into_working_tree(ide->git_repo, name).message);
    if (tavri::merge_in_progress(ide->git_repo))
        ide->git_conflicts();
}

}  // namespace

void IdeWindow::git_open()
{
    if (!GIT_INSTALLED) {
        exit_code->setText(NOT_INSTALLED);
        return;
    }
    const QString folder = choose_git_folder(this);
    if (folder.isEmpty())
        return;
    const tavri::GitResult usable_folder = tavri::check_repository_folder(folder);
    if (!usable_folder.ok) {
        exit_code->setText(usable_folder.message);
        return;
    }
    open_project(folder);
    if (project_path == folder)
        exit_code->setText(usable_folder.message);
}

void IdeWindow::git_init()
{
    if (!GIT_INSTALLED) {
        exit_code->setText(NOT_INSTALLED);
        return;
    }
    const QString folder = choose_git_folder(this);
    if (folder.isEmpty())
        return;
    const tavri::GitResult result = tavri::init_repository(folder);
    if (!result.ok) {
        exit_code->setText(result.message);
        return;
    }
    open_project(folder);
    exit_code->setText(result.message);
}

void IdeWindow::git_clone()
{
    if (!GIT_INSTALLED) {
        exit_code->setText(NOT_INSTALLED);
        return;
    }
    const QString address = ask_text(this, QStringLiteral("File"), QStringLiteral("File"));
    if (address.isEmpty())
        return;
    const QString folder = choose_git_folder(this);
    if (folder.isEmpty())
        return;
    GitProgressDialog dialog(QStringLiteral("Clone"), this);
    const tavri::GitResult result = dialog.run([address, folder](const tavri::RemoteCallbacks& callbacks) {
        return tavri::clone_repository(address, folder, callbacks);
    });
    exit_code->setText(result.message);
}

void IdeWindow::git_change_branch()
{
    if (!usable(this))
        return;
    const QString name = ask_text(this, QStringLiteral("Branch"), QStringLiteral("Branch"));
    if (name.isEmpty())
        return;
    // Open tabs follow through their file watch: an unchanged tab reloads, a changed one asks.
    const tavri::GitResult result =
        tavri::change_branch(git_repo, name, [this](const QStringList& files) { return confirm_discard(this, files); });
    exit_code->setText(result.message);
}

void IdeWindow::git_merge()
{
    if (!usable(this))
        return;
    const QString name = ask_text(this, QStringLiteral("Merge"), QStringLiteral("Branch"));
    if (name.isEmpty())
        return;
    offer_resolution(this, name, tavri::merge_branch(git_repo, name));
}

void IdeWindow::git_commit()
{
    if (!usable(this))
        return;
    if (!ensure_identity(this, git_repo))
        return;
    const QString root = work_folder_of(git_repo);
    const QStringList selected = tree_menu ? tree_menu->selected_paths() : QStringList();
    QString error;
    const QList<tavri::GitFileState> states = tavri::git_file_states(root, &error);
    if (!error.isEmpty()) {
        exit_code->setText(error);
        return;
    }
    QList<CommitDialog::Entry> entries;
    for (const tavri::GitFileState& state : tavri::commit_candidates(states, root, selected))
        entries.append({state, true});
    QSettings store(QStringLiteral("Tavri"), QStringLiteral("Git"));
    const QStringList recent = store.value(QStringLiteral("CommitMessages")).toStringList();
    CommitDialog dialog(entries, recent, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.message().isEmpty())
        return;
    store.setValue(QStringLiteral("CommitMessages"), CommitDialog::remembered(dialog.message(), recent));
    const tavri::GitResult unstaged = tavri::unstage_paths(git_repo, dialog.unchecked_staged());
    if (!unstaged.ok) {
        exit_code->setText(unstaged.message);
        return;
    }
    QStringList paths;
    for (const QString& path : dialog.checked_paths())
        paths.append(root + QLatin1Char('/') + path);
    // Nothing checked and nothing staged commits nothing, rather than whatever is staged.
    if (paths.isEmpty()) {
        exit_code->setText(QStringLiteral("Nothing to commit"));
        return;
    }
    exit_code->setText(tavri::commit_paths(git_repo, paths, dialog.message()).message);
}

void IdeWindow::git_push()
{
    if (!usable(this))
        return;
    // The worker opens its own handle from the path: a handle is not shared between threads.
    const QString path = QFile::decodeName(git_repository_path(git_repo));
    GitProgressDialog dialog(QStringLiteral("Push"), this);
    const tavri::GitResult result = dialog.run(
        [path](const tavri::RemoteCallbacks& callbacks) { return tavri::push_to_origin(path, callbacks); });
    exit_code->setText(result.message);
}

void IdeWindow::git_fetch()
{
    if (!usable(this))
        return;
    const QString path = QFile::decodeName(git_repository_path(git_repo));
    GitProgressDialog dialog(ui_text("git_fetch"), this);
    exit_code->setText(dialog.run([path](const tavri::RemoteCallbacks& callbacks) {
        return tavri::fetch_from_remote(path, callbacks);
    }).message);
}

void IdeWindow::git_pull()
{
    if (!usable(this))
        return;
    const QString path = QFile::decodeName(git_repository_path(git_repo));
    GitProgressDialog dialog(ui_text("git_pull"), this);
    const tavri::GitResult fetched = dialog.run(
        [path](const tavri::RemoteCallbacks& callbacks) { return tavri::fetch_from_remote(path, callbacks); });
    if (!fetched.ok) {
        exit_code->setText(fetched.message);
        return;
    }
    QString error;
    const QString source = tavri::pull_source(git_repo, &error);
    if (source.isEmpty()) {
        exit_code->setText(QStringLiteral("Pull failed: ") + error);
        return;
    }
    // Merging is local and quick: it stays on this thread, with Merge's safety.
    offer_resolution(this, source, tavri::merge_branch(git_repo, source));
}

void IdeWindow::git_branches()
{
    if (!usable(this))
        return;
    BranchesDialog::Questions questions;
    questions.confirm_discard = [this](const QStringList& files) { return confirm_discard(this, files); };
    questions.confirm_unmerged = [this](const QString& name) {
        return ask(this, ui_text("git_branches"), ui_text("git_unmerged_question").arg(name), ui_text("delete_btn"),
                   ui_text("git_cancel"));
    };
    questions.ask_name = [this] { return ask_text(this, QStringLiteral("Branch"), QStringLiteral("Branch")).trimmed(); };
    BranchesDialog dialog(git_repo, questions, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    connect(&dialog, &BranchesDialog::switched, this, [this, &dialog] { exit_code->setText(dialog.status); });
    dialog.exec();
    if (!dialog.status.isEmpty())
        exit_code->setText(dialog.status);
}

void IdeWindow::git_conflicts()
{
    if (!usable(this))
        return;
    ConflictsDialog dialog(git_repo, work_folder_of(git_repo), this);
    dialog.setWindowModality(Qt::ApplicationModal);
    QStringList to_open;
    connect(&dialog, &ConflictsDialog::open_requested, &dialog, [&](const QStringList& paths) {
        // Opened once the dialog is closed, so the editor takes the keys.
        to_open = paths;
        dialog.accept();
    });
    dialog.exec();
    if (!dialog.status.isEmpty())
        exit_code->setText(dialog.status);
    // The file opens in the background; Next conflict then finds its blocks.
    if (!to_open.isEmpty())
        open_paths(to_open);
}

void IdeWindow::git_next_conflict(bool forward)
{
    EditorTab* editor = current_editor();
    if (!editor)
        return;
    const QList<tavri::ConflictBlock> blocks = tavri::conflict_blocks(editor->toPlainText());
    if (blocks.isEmpty()) {
        exit_code->setText(QStringLiteral("No conflicts"));
        return;
    }
    const int line = editor->textCursor().blockNumber();
    const tavri::ConflictBlock* target = nullptr;
    if (forward) {
        for (const tavri::ConflictBlock& block : blocks)
            if (block.start > line || (block.start == line && !editor->textCursor().hasSelection())) {
                target = &block;
                break;
            }
        if (!target)
            target = &blocks.first();  // wraps around
    } else {
        for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
            if (it->start < line) {
                target = &*it;
                break;
            }
        if (!target)
            target = &blocks.last();
    }
    // The whole block is selected, which shows it highlighted until the caret moves on.
    QTextCursor cursor(editor->document()->findBlockByNumber(target->end));
    cursor.movePosition(QTextCursor::EndOfBlock);
    const int end = cursor.position();
    cursor.setPosition(editor->document()->findBlockByNumber(target->start).position());
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    exit_code->setText(QStringLiteral("Conflict %1 of %2").arg(int(target - blocks.constData()) + 1).arg(blocks.size()));
}
