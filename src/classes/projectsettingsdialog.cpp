/*
 * Edits three members of a project record in text fields and writes them back to the project file.
 * The constructor fills the fields from the record; the two find buttons only put a new template
 * into a field, so nothing reaches the disk before Save. Save builds a fresh record, and only
 * after a successful write announces the wanted restart and closes the dialog.
 */
#include "projectsettingsdialog.h"

#include "filechooser.h"
#include "functions.h"
#include "languagesettings.h"
#include "lineedit.h"
#include "paths.h"
#include "projectfile.h"
#include "texts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

// There is no parent widget to delete the dialog, so its creator has to see to that; application
// modality blocks the other windows in spite of the missing parent.
ProjectSettingsDialog::ProjectSettingsDialog(const tavri::Json& record, const QString& folder)
    : QDialog(nullptr), project(record), project_path(folder)
{
    const QString code = tavri::current_language();
    setWindowModality(Qt::ApplicationModal);
    setMinimumSize(400, 250);
    setWindowTitle(tavri::project_member(project, "name").value_or(QString()) + QStringLiteral(" - ")
                   + tavri::text("settings_btn", code));

    // A member missing from the record shows as an empty field with its placeholder.
    name = make_line(tavri::project_member(project, "name").value_or(QString()), "Name");
    start_command = make_line(tavri::project_member(project, "start_command").value_or(QString()), "Start command");
    debug_command = make_line(tavri::project_member(project, "debug_command").value_or(QString()), "Debug command");
    find_start = new QPushButton(tavri::text("find_start_btn", code), this);
    find_debug = new QPushButton(tavri::text("find_debug_btn", code), this);
    save_btn = new QPushButton(tavri::text("save_btn", code), this);
    connect(find_start, &QPushButton::clicked, this, &ProjectSettingsDialog::find_compiler);
    connect(find_debug, &QPushButton::clicked, this, &ProjectSettingsDialog::find_debugger);
    connect(save_btn, &QPushButton::clicked, this, &ProjectSettingsDialog::save_language);

    auto grid = new QGridLayout(this);
    grid->addWidget(name, 0, 0, 1, 2);
    grid->addWidget(start_command, 1, 0, 1, 2);
    grid->addWidget(debug_command, 2, 0, 1, 2);
    grid->addWidget(find_start, 3, 0);
    grid->addWidget(find_debug, 3, 1);
    grid->addWidget(save_btn, 4, 0, 1, 2);
}

// The field becomes a child of the dialog and the menu a child of the field, so neither needs
// deleting. The caller still has to place the field in the grid.
QLineEdit* ProjectSettingsDialog::make_line(const QString& text, const char* placeholder)
{
    auto line = new QLineEdit(text, this);
    line->setPlaceholderText(QString::fromLatin1(placeholder));
    new LineEditMenu(line);
    return line;
}

std::optional<QString> ProjectSettingsDialog::choose_executable()
{
    const QString chosen = FileChooser::choose_executable(this, qEnvironmentVariable("APPDATA"));
    // An empty path means nothing was chosen; the callers then leave their field as it was.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void ProjectSettingsDialog::find_compiler()
{
    // The template replaces the whole line, including anything typed there.
    if (const auto chosen = choose_executable())
        start_command->setText(tavri::executable_template(*chosen));
}

void ProjectSettingsDialog::find_debugger()
{
    if (const auto chosen = choose_executable())
        debug_command->setText(tavri::executable_template(*chosen));
}

void ProjectSettingsDialog::save_language()
{
    // No field shows the git text, so it is carried over from the record the dialog was opened
    // with; left out here, it would be lost from the file on Save.
    const tavri::Json record = tavri::make_project_record(name->text(), start_command->text(), debug_command->text(),
                                                          tavri::project_git_text(project));
    QString error;
    if (!tavri::write_project_file(project_path, record, &error)) {
        // The dialog stays open with what was typed, so nothing is lost.
        QMessageBox::warning(this, tavri::tr_key("warning_text"), error);
        return;
    }
    // The restart prompt; "Later" leaves the program running on the record it opened with.
    Q_EMIT restart_wanted();
    // Slots connected directly to the signal above have already run by now, with the dialog still
    // open, so they must not delete it.
    accept();
}
