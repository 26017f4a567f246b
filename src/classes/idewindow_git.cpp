// Git commands of the main window: the dialogs and the status line around the repository work
// of gitops, with clone and push on a worker thread behind a progress dialog. The commit dialog,
// what a merge that stopped on conflicts offers, and the commands after the menu's own entries
// are GitCommands'.
#include "defaults.h"
#include "diffwindow.h"
#include "editortab.h"
#include "filechooser.h"
#include "filetree.h"
#include "gitcommands.h"
#include "gitops.h"
#include "gitprogressdialog.h"
#include "gitquestions.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "paths.h"
#include "tabwidget.h"
#include "treeview.h"

#include <QFile>
#include <QFileInfo>
#include "libgit2.h"

GitAvailability GIT_INSTALLED;

GitAvailability::operator bool() const
{
    return forced_ ? *forced_ : tavri::git_library_init();
}

using git_questions::ask_text;

namespace {

const QString NOT_INSTALLED = QStringLiteral("Git not installed");

// A folder chosen by the user for Open, Init or Clone, starting in the home folder; empty when none was
// chosen, or when Git is missing (the status line says so and nothing is asked).
QString choose_git_folder(IdeWindow& window)
{
    if (!GIT_INSTALLED) {
        window.show_status(NOT_INSTALLED);
        return {};
    }
    return FileChooser::choose(&window, FileChooser::Mode::Folder, tavri::USER());
}

}  // namespace

void IdeWindow::git_open()
{
    const QString folder = choose_git_folder(*this);
    if (folder.isEmpty())
        return;
    const tavri::GitResult usable_folder = tavri::check_repository_folder(folder);
    if (!usable_folder.ok) {
        show_status(usable_folder.message);
        return;
    }
    open_project(folder);
    if (project_.folder() == folder)
        show_status(usable_folder.message);
}

void IdeWindow::git_init()
{
    const QString folder = choose_git_folder(*this);
    if (folder.isEmpty())
        return;
    const tavri::GitResult result = tavri::init_repository(folder);
    if (!result.ok) {
        show_status(result.message);
        return;
    }
    open_project(folder);
    show_status(result.message);
}

void IdeWindow::git_clone()
{
    if (!GIT_INSTALLED) {
        show_status(NOT_INSTALLED);
        return;
    }
    const QString address = ask_text(this, QStringLiteral("File"), QStringLiteral("File"));
    if (address.isEmpty())
        return;
    const QString folder = choose_git_folder(*this);
    if (folder.isEmpty())
        return;
    GitProgressDialog dialog(QStringLiteral("Clone"), this);
    const tavri::GitResult result = dialog.run([address, folder](const tavri::RemoteCallbacks& callbacks) {
        return tavri::clone_repository(address, folder, callbacks);
    });
    show_status(result.message);
}

void IdeWindow::git_change_branch()
{
    if (!GIT_INSTALLED || !project_.repository())
        return;
    const QString name = ask_text(this, QStringLiteral("Branch"), QStringLiteral("Branch"));
    if (name.isEmpty())
        return;
    // Open tabs follow through their file watch: an unchanged tab reloads, a changed one asks.
    const tavri::GitResult result =
        tavri::change_branch(project_.repository(), name, [this](const QStringList& files) { return git_questions::ask_to_discard(this, files); });
    show_status(result.message);
}

void IdeWindow::git_merge()
{
    if (!GIT_INSTALLED || !project_.repository())
        return;
    const QString name = ask_text(this, QStringLiteral("Merge"), QStringLiteral("Branch"));
    if (name.isEmpty())
        return;
    git_commands_->settle_merge(name, tavri::merge_branch(project_.repository(), name));
}

void IdeWindow::git_commit()
{
    git_commands_->show_commit_dialog();
}

void IdeWindow::git_push()
{
    if (!GIT_INSTALLED || !project_.repository())
        return;
    // The worker opens its own handle from the path: a handle is not shared between threads.
    const QString path = QFile::decodeName(git_repository_path(project_.repository()));
    GitProgressDialog dialog(QStringLiteral("Push"), this);
    const tavri::GitResult result = dialog.run(
        [path](const tavri::RemoteCallbacks& callbacks) { return tavri::push_to_origin(path, callbacks); });
    show_status(result.message);
}

void IdeWindow::git_show_changes(const QStringList& paths)
{
    if (!GIT_INSTALLED) {
        show_status(NOT_INSTALLED);
        return;
    }
    const auto report = [this](const QString& text) { show_status(text); };
    // The tree's selection when it has the keyboard (or asked itself), else the current file.
    QStringList chosen = paths;
    if (chosen.isEmpty() && file_tree_->hasFocus())
        chosen = file_tree_->menu->selected_paths();
    if (chosen.isEmpty()) {
        if (EditorTab* tab = current_editor()) {
            DiffWindow::show_tab(this, tab, report);
            return;
        }
        chosen = file_tree_->menu->selected_paths();
    }
    if (chosen.isEmpty() && !project_.folder().isEmpty())
        chosen = {project_.folder()};
    if (chosen.isEmpty())
        return;
    QStringList names;
    for (const QString& path : chosen.mid(0, 3))
        names.append(tavri::file_name_of(path));
    const QString name = names.join(QStringLiteral(", ")) + (chosen.size() > 3 ? QStringLiteral(", …") : QString());
    DiffWindow::show_paths(this, name, QFileInfo(chosen.first()).isDir() ? chosen.first() : tavri::folder_of(chosen.first()),
                           chosen, report);
}
