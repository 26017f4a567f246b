#pragma once
// The settings of the open project: its name and its run and debug templates. Save writes the
// project file and asks for a restart; the running program keeps the record it opened with.
#include "jsontext.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <optional>

class ProjectSettingsDialog : public QDialog {
    Q_OBJECT

public:
    ProjectSettingsDialog(const tavri::Json& project, const QString& project_path);

    // Choosers for an executable; the chosen one becomes a template on the start or debug line.
    void find_compiler();
    void find_debugger();
    // Writes the project file from the three lines, then asks for a restart and closes.
    void save_language();

    QLineEdit* name = nullptr;
    QLineEdit* start_command = nullptr;
    QLineEdit* debug_command = nullptr;
    QPushButton* find_start = nullptr;
    QPushButton* find_debug = nullptr;
    QPushButton* save_btn = nullptr;

    tavri::Json project;
    QString project_path;

Q_SIGNALS:
    // The file was written; the record takes effect at the next start.
    void restart_wanted();

private:
    std::optional<QString> choose_executable();
    QLineEdit* make_line(const QString& text, const char* placeholder);
};
