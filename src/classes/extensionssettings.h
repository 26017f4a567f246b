#pragma once
// The extension list dialog: one checkable item per extension, an import button, the Python
// environment extensions may import from, and running them anew.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

class ExtensionsSettings : public QDialog {
    Q_OBJECT

public:
    explicit ExtensionsSettings(QWidget* parent);

    // Copies a chosen ".py" file into the user's extension folder, then asks for a restart.
    void import_ext();

    QListWidget* list = nullptr;
    QPushButton* import_btn = nullptr;

    // The virtual environment whose packages extensions may import: its folder, typed (Enter
    // takes it) or chosen, and clearing it; then running the extensions anew.
    QLabel* environment_label = nullptr;
    QLineEdit* environment = nullptr;
    QPushButton* choose_environment_btn = nullptr;
    QPushButton* clear_environment_btn = nullptr;
    QPushButton* reload_btn = nullptr;
    // Why the last folder named could not be used; hidden when it could.
    QLabel* environment_error = nullptr;
    // Makes `folder` (empty: none) the environment: checked, then stored and put on the import
    // path; one that fails the check changes nothing and its reason is shown.
    void choose_environment(const QString& folder);
    // Shows the stored environment in the field, and `error` (empty: none) below it.
    void show_environment(const QString& error);
    // Labels those in interface language `code`.
    void relabel_environment(const QString& code);

Q_SIGNALS:
    // `folder` (empty: none) became the environment, stored and on the import path.
    void environment_chosen(const QString& folder);
    void reload_requested();
};
