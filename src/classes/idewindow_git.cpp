// Git commands of the main window: the dialogs and the status line around the repository work
// of gitops, with clone and push on a worker thread behind a progress dialog.
#include "defaults.h"
#include "diffwindow.h"
#include "editortab.h"
#include "filetree.h"
#include "gitops.h"
#include "gitprogressdialog.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "inputdialog.h"
#include "paths.h"
#include "tabwidget.h"
#include "treeview.h"

#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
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
    exit_code->setText(tavri::merge_branch(git_repo, name).message);
}

void IdeWindow::git_commit()
{
    if (!usable(this))
        return;
    const QString message = ask_text(this, QStringLiteral("Commit"), QStringLiteral("Commit description"));
    if (message.isEmpty())
        return;
    const QStringList paths = tree_menu ? tree_menu->selected_paths() : QStringList();
    exit_code->setText(tavri::commit_paths(git_repo, paths, message).message);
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

void IdeWindow::git_show_changes(const QStringList& paths)
{
    if (!GIT_INSTALLED) {
        exit_code->setText(NOT_INSTALLED);
        return;
    }
    const auto report = [this](const QString& text) { exit_code->setText(text); };
    // The tree's selection when it has the keyboard (or asked itself), else the current file.
    QStringList chosen = paths;
    if (chosen.isEmpty() && tree_menu && tree->hasFocus())
        chosen = tree_menu->selected_paths();
    if (chosen.isEmpty()) {
        if (EditorTab* tab = current_editor()) {
            DiffWindow::show_tab(this, tab, report);
            return;
        }
        if (tree_menu)
            chosen = tree_menu->selected_paths();
    }
    if (chosen.isEmpty() && !project_path.isEmpty())
        chosen = {project_path};
    if (chosen.isEmpty())
        return;
    QStringList names;
    for (const QString& path : chosen.mid(0, 3))
        names.append(tavri::file_name_of(path));
    const QString name = names.join(QStringLiteral(", ")) + (chosen.size() > 3 ? QStringLiteral(", …") : QString());
    DiffWindow::show_paths(this, name, QFileInfo(chosen.first()).isDir() ? chosen.first() : tavri::folder_of(chosen.first()),
                           chosen, report);
}
