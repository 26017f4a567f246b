#pragma once
// The settings of one programming language: its rule file, file formats and run and debug
// templates. Save rewrites the registry file when the record changed, remembers the commands
// used for the language and asks for a restart; open tabs keep what they took when they opened.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <optional>

#include "languageregistry.h"

class LanguageSettingsDialog : public QDialog {
    Q_OBJECT

public:
    LanguageSettingsDialog(const QString& language, QWidget* parent);

    // Choose a rule file for the highlight field.
    void find_highlight_file();
    // Choose an executable; its template becomes the first and current start or debug command.
    void find_compiler();
    void find_debugger();
    // Opens the highlight maker on the record's rule file, writing a starter file first when the
    // record has none.
    void highlight_maker_call();
    // Stores a changed record, the command history and asks for a restart; then closes.
    void save_language();

    QString language;
    QLineEdit* highlight = nullptr;
    QLineEdit* file_formats = nullptr;
    QComboBox* start_command = nullptr;
    QComboBox* debug_command = nullptr;
    QPushButton* find_highlight = nullptr;
    QPushButton* find_start = nullptr;
    QPushButton* find_debug = nullptr;
    QPushButton* edit_highlight_btn = nullptr;
    QPushButton* save_btn = nullptr;

Q_SIGNALS:
    // The record was stored; it takes effect at the next start.
    void restart_wanted();

private:
    // The record as the dialog found it; Edit highlight may change the registry's since.
    tavri::LanguageRecord opened_record;
    std::optional<QString> choose_executable();
    QComboBox* make_command_box(const QString& placeholder, const QString& first, const QStringList& history);
    void show_problem(const QString& message);
};
