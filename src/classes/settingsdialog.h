#pragma once
// The settings dialog: style, font, interface language, encoding, tab size, switches and the
// list of programming languages. Every change is stored at once by handlers the main window binds;
// the language list opens a language's settings on a click and adds, removes and resets languages
// from its context menu.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

#include "languageregistry.h"

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent);

    QGroupBox* style_select_group = nullptr;
    QVBoxLayout* style_select_layout = nullptr;
    QGroupBox* font_select_group = nullptr;
    QComboBox* fonts = nullptr;
    QSpinBox* font_size = nullptr;
    QSpinBox* tab_size = nullptr;
    QComboBox* language = nullptr;
    QCheckBox* autorun = nullptr;
    QCheckBox* autosave = nullptr;
    QCheckBox* recent = nullptr;
    QCheckBox* completer = nullptr;
    QComboBox* encoding = nullptr;
    QListWidget* languages_list = nullptr;
    // The items of the context menu opened last; those it does not offer are null.
    QAction* remove_btn = nullptr;
    QAction* add_btn = nullptr;
    QAction* reset_btn = nullptr;
    // The context menu opened last, while it exists.
    QPointer<QMenu> languages_menu;
    // Add and Reset settings as buttons under the list, for the keyboard.
    QPushButton* add_language_btn = nullptr;
    QPushButton* reset_languages_btn = nullptr;
    // Labels those buttons in interface language `code`.
    void relabel_language_buttons(const QString& code);

    // Refills the language list from the registry, in registry order.
    void fill_languages_list();

    // The language settings of the list's current item, shown modally.
    void language_settings();
    // A new menu at `position` (in the list's viewport): Remove over an item, disabled for the
    // built-in languages; Add and Reset settings over empty space. It does not block.
    void languages_context_menu(const QPoint& position);
    // Deletes the selected language from the registry and its file; its rule file and history stay.
    void remove_language();
    // Asks for a name and appends an empty record under it. A name in use changes nothing.
    void add_language();
    // Writes the built-in records and rule files (keeping the user's edited rule files in the
    // trash or beside), then asks for a restart; the running registry stays as it is.
    void reset_languages();

    // "Python", "Html", "JSON" and "PHP".
    static bool is_builtin(const QString& name);

Q_SIGNALS:
    // Reset, or a language's saved settings, take effect at the next start: the window offers one.
    void restart_wanted();

private:
    // Writes the registry to its file; on failure restores `before` and tells the user.
    bool store_registry(const tavri::LanguageRegistry& before);
};
