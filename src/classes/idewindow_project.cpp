// Projects of the main window: a folder with its project file, shown in the file tree.
#include "editortab.h"
#include "filechooser.h"
#include "gitrepo.h"
#include "idewindow.h"
#include "paths.h"
#include "projectfile.h"
#include "projectsettingsdialog.h"
#include "settings.h"
#include "tabwidget.h"
#include "texts.h"
#include "filetree.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// A folder the user picks, starting in the "Folder" option's folder; empty when none was chosen.
QString choose_folder(QWidget* parent, const QSettings& options)
{
    const QString start = tavri::read_text(options, QStringLiteral("Folder"));
    return FileChooser::choose(parent, FileChooser::Mode::Folder, start);
}

void tell_project_failure(QWidget* parent, const QString& reason)
{
    QMessageBox::warning(parent, tavri::tr_key("warning_text"), reason);
}

}  // namespace

void IdeWindow::new_project(const QString& dirpath)
{
    const QString folder = dirpath.isEmpty() ? choose_folder(this, *options) : tavri::to_slashes(dirpath);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const bool repository = GIT_INSTALLED && tavri::is_repository(folder);
    QString error;
    if (!tavri::write_project_file(folder, tavri::new_project_record(folder, repository), &error)) {
        tell_project_failure(this, error);
        return;
    }
    open_project(folder);
}

void IdeWindow::open_project(const QString& proj)
{
    const QString folder = proj.isEmpty() ? choose_folder(this, *options) : tavri::to_slashes(proj);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    if (!QFileInfo::exists(tavri::project_file_path(folder))) {
        new_project(folder);
        return;
    }
    // A project file that cannot serve is left as it is, and the open project stays open.
    QString error;
    std::optional<tavri::Json> record = tavri::read_project_file(folder, &error);
    if (!record) {
        tell_project_failure(this, error);
        return;
    }
    options->setValue(QStringLiteral("Folder"), folder);
    project_.open(folder, std::move(*record), GIT_INSTALLED);
    file_tree_->root_at(folder);
    close_all_tabs();
    sel_tab();
}

void IdeWindow::save_project()
{
    for (int i = 0; i < editor_tabs->count(); ++i)
        if (auto editor = qobject_cast<EditorTab*>(editor_tabs->widget(i)))
            editor->save();
}

void IdeWindow::close_project()
{
    project_.close();
    file_tree_->root_at(QString());
    close_all_tabs();
    sel_tab();
}

void IdeWindow::project_settings()
{
    if (!project_.is_open())
        return;
    ProjectSettingsDialog dialog(*project_.record(), project_.folder());
    connect(&dialog, &ProjectSettingsDialog::restart_wanted, this, &IdeWindow::restart);
    dialog.exec();
}
