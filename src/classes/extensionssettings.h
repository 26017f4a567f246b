#pragma once
// The extension list dialog: one checkable item per extension and an import button. It keeps the
// store's "Extensions" group (1 on, 0 off); a change there takes effect at the next start, so it
// asks for a restart through `restart_wanted`. Below them the Python environment extensions may
// import from, and running the extensions anew: the dialog only shows these and asks through
// `environment_wanted` and `reload_wanted`; the extension host checks, stores and runs.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <memory>
#include <optional>

class ExtensionsSettings : public QDialog {
    Q_OBJECT

public:
    explicit ExtensionsSettings(QWidget* parent);
    ~ExtensionsSettings() override;

    // Copies a chosen ".py" file into the user's extension folder, then asks for a restart.
    void import_ext();
    // A click on an item: a box now unlike the store is stored, then a restart is asked for.
    void extension_enable(QListWidgetItem* item);

    // The stored switch of `name`: 1 on, 0 off, nothing when absent or unreadable.
    std::optional<int> stored(const QString& name) const;
    // Adds the item of `name`, checked as the store says; a name the store lacks is stored as on.
    QListWidgetItem* add_extension(const QString& name);
    // The item of `name`, if listed.
    QListWidgetItem* item(const QString& name) const;
    // Stores `names` as off and unchecks their items.
    void switch_off(const QStringList& names);

    QListWidget* list = nullptr;
    QPushButton* import_btn = nullptr;

    // The virtual environment's folder, typed (Enter takes it) or chosen, and clearing it; then
    // running the extensions anew.
    QLabel* environment_label = nullptr;
    QLineEdit* environment = nullptr;
    QPushButton* choose_environment_btn = nullptr;
    QPushButton* clear_environment_btn = nullptr;
    QPushButton* reload_btn = nullptr;
    // Why the last folder named could not be used; hidden when it could.
    QLabel* environment_error = nullptr;
    // Shows `folder` (empty: none) as the environment in the field, and `error` (empty: none) below it.
    void show_environment(const QString& folder, const QString& error);
    // Labels those in interface language `code`.
    void relabel_environment(const QString& code);

Q_SIGNALS:
    void restart_wanted();
    // The user named `folder` (empty: none) as the environment; whoever answers shows the outcome
    // with show_environment.
    void environment_wanted(const QString& folder);
    void reload_wanted();

private:
    std::unique_ptr<QSettings> ext_list;
};
