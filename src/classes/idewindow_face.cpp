// The window as others see it: the face's answers and the parts that tests and the start-up
// program read. Nothing here calls the window's other operations.
#include "idewindow.h"

#include "editortab.h"
#include "filetree.h"
#include "tabwidget.h"

QWidget* IdeWindow::widget()
{
    return this;
}

WindowEvents* IdeWindow::events()
{
    return events_;
}

EditorTab* IdeWindow::current_editor() const
{
    return qobject_cast<EditorTab*>(editor_tabs->currentWidget());
}

QList<EditorTab*> IdeWindow::all_editors() const
{
    QList<EditorTab*> editors;
    for (int i = 0; i < editor_tabs->count(); ++i)
        if (auto editor = qobject_cast<EditorTab*>(editor_tabs->widget(i)))
            editors.append(editor);
    for (const QPointer<EditorTab>& editor : detached_editors_)
        if (editor)
            editors.append(editor);
    return editors;
}

void IdeWindow::show_status(const QString& text)
{
    // The label of the bottom bar is the window's status line (exit codes, Git, extensions).
    controls_.exit_code->setText(text);
}

std::optional<QString> IdeWindow::project_folder() const
{
    if (!project_.is_open())
        return std::nullopt;
    return project_.folder();
}

QTabWidget* IdeWindow::extension_panel() const
{
    return extensions;
}

ExtensionsSettings* IdeWindow::extension_list() const
{
    return ext_enabled;
}

TabWidget* IdeWindow::tabs() const
{
    return editor_tabs;
}

FileTree* IdeWindow::file_tree() const
{
    return file_tree_;
}

AboutDialog* IdeWindow::about_dialog() const
{
    return about_window;
}

const WindowControls& IdeWindow::controls() const
{
    return controls_;
}

tavri::OpenProject& IdeWindow::project()
{
    return project_;
}

const tavri::OpenProject& IdeWindow::project() const
{
    return project_;
}

QList<QPointer<EditorTab>> IdeWindow::detached_editors() const
{
    return detached_editors_;
}

bool IdeWindow::restarting() const
{
    return restarting_;
}

qsizetype IdeWindow::paths_to_open() const
{
    return pending_paths_.size() - pending_done_;
}

void IdeWindow::set_run_input(const QString& file)
{
    run_input = file;
}
