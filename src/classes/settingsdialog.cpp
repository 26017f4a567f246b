/*
 * Builds the settings dialog and keeps the programming languages in step in three places: the
 * registry in memory, its JSON file and the list widget. The style, font and switch widgets are
 * only created here, without stored values or handlers, while the language list is wired up
 * completely. Adding or removing a language copies the registry, changes it and has
 * store_registry() write it; the list widget is touched only after that succeeds. Reset goes
 * another way: it writes a separate registry and leaves the running one and the list as they are
 * until a restart.
 */
#include "settingsdialog.h"

#include "defaults.h"
#include "inputdialog.h"
#include "languageregistry.h"
#include "languagesettings.h"
#include "languagesettingsdialog.h"
#include "mnemonickeeper.h"
#include "texts.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShortcut>

namespace {

// Saving a change and resetting both write to this one path.
QString registry_file()
{
    return tavri::config_item(QStringLiteral("languages.json"));
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent)
{
    setModal(true);

    style_select_group = new QGroupBox(this);
    style_select_layout = new QVBoxLayout(style_select_group);

    font_select_group = new QGroupBox(this);
    auto font_layout = new QHBoxLayout(font_select_group);
    fonts = new QComboBox(font_select_group);
    fonts->setEditable(false);
    fonts->addItems(QFontDatabase::families());
    font_size = new QSpinBox(font_select_group);
    // A font needs a point size above zero. A spin box pulls a value outside its range to the
    // nearest end, so 0 becomes 1.
    font_size->setRange(1, 400);
    tab_size = new QSpinBox(font_select_group);
    tab_size->setRange(1, 16);
    font_layout->addWidget(fonts);
    font_layout->addWidget(font_size);
    font_layout->addWidget(tab_size);

    auto panel = new QWidget(this);
    auto panel_layout = new QVBoxLayout(panel);
    language = new QComboBox(panel);
    // The items carry the name alone, so a handler has to find the code again from the name or the
    // index.
    for (const auto& [name, code] : tavri::LANGUAGES())
        language->addItem(name);
    autorun = new QCheckBox(panel);
    autosave = new QCheckBox(panel);
    recent = new QCheckBox(panel);
    completer = new QCheckBox(panel);
    encoding = new QComboBox(panel);
    encoding->addItems(tavri::ENCODINGS());
    // The braced list needs one element type and the pointers are to different classes, hence the
    // casts. Its order is the order on screen.
    for (QWidget* widget : {static_cast<QWidget*>(language), static_cast<QWidget*>(autorun),
                            static_cast<QWidget*>(autosave), static_cast<QWidget*>(recent),
                            static_cast<QWidget*>(completer), static_cast<QWidget*>(encoding)})
        panel_layout->addWidget(widget);

    languages_list = new QListWidget(this);
    fill_languages_list();
    languages_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(languages_list, &QListWidget::customContextMenuRequested, this, &SettingsDialog::languages_context_menu);
    connect(languages_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // language_settings() takes no argument and reads the current item, so the clicked one is
        // made current first.
        languages_list->setCurrentItem(item);
        language_settings();
    });
    // Enter opens the current language as a click does.
    for (const QKeySequence keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys in Qt. WidgetShortcut limits both to
        // the list's own focus, so they keep their usual meaning elsewhere in the dialog.
        auto enter = new QShortcut(keys, languages_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &SettingsDialog::language_settings);
    }
    add_language_btn = new QPushButton(this);
    reset_languages_btn = new QPushButton(this);
    // Push buttons in a dialog are auto-default, so Enter could press one of them; with that off,
    // the key is left to the list.
    for (QPushButton* button : {add_language_btn, reset_languages_btn})
        button->setAutoDefault(false);
    connect(add_language_btn, &QPushButton::clicked, this, &SettingsDialog::add_language);
    connect(reset_languages_btn, &QPushButton::clicked, this, &SettingsDialog::reset_languages);
    auto list_column = new QVBoxLayout;
    list_column->addWidget(languages_list);
    auto list_buttons = new QHBoxLayout;
    list_buttons->addWidget(add_language_btn);
    list_buttons->addWidget(reset_languages_btn);
    list_column->addLayout(list_buttons);

    auto grid = new QGridLayout(this);
    grid->addWidget(style_select_group, 0, 0);
    grid->addWidget(panel, 0, 1);
    grid->addLayout(list_column, 0, 2);
    grid->addWidget(font_select_group, 1, 0, 1, 3);
}

void SettingsDialog::relabel_language_buttons(const QString& code)
{
    add_language_btn->setText(tavri::text("add_btn", code));
    reset_languages_btn->setText(tavri::text("reset_btn", code));
    // The new texts replace the old ones whole, with any mnemonic in them, so a dialog already on
    // screen is marked again.
    if (isVisible())
        MnemonicKeeper::mark_dialog(this);
}

void SettingsDialog::fill_languages_list()
{
    // Clearing deletes the items, so pointers to them and the current item do not survive a
    // refill.
    languages_list->clear();
    for (const tavri::LanguageEntry& entry : tavri::language_list().entries())
        languages_list->addItem(entry.name);
}

bool SettingsDialog::is_builtin(const QString& name)
{
    // The match is exact, including case: "Html" is built in, "HTML" would not be.
    return name == QLatin1String("Python") || name == QLatin1String("Html") || name == QLatin1String("JSON")
           || name == QLatin1String("PHP");
}

void SettingsDialog::language_settings()
{
    QListWidgetItem* item = languages_list->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    LanguageSettingsDialog dialog(name, this);
    // The signal is passed straight on, so a listener needs to connect to this dialog only.
    connect(&dialog, &LanguageSettingsDialog::restart_wanted, this, &SettingsDialog::restart_wanted);
    dialog.setWindowTitle(name + QStringLiteral(" - Tavri languages"));
    dialog.exec();
}

void SettingsDialog::languages_context_menu(const QPoint& position)
{
    // popup() does not block, so a new request can come while the earlier menu still exists.
    if (languages_menu)
        languages_menu->deleteLater();
    auto menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    languages_menu = menu;
    // A menu offers either Remove or the other two, so the pointers are cleared before some of
    // them are set.
    remove_btn = add_btn = reset_btn = nullptr;
    const QString code = tavri::current_language();
    if (QListWidgetItem* item = languages_list->itemAt(position)) {
        // remove_language() works on the current item, so the one under the pointer has to become
        // it.
        languages_list->setCurrentItem(item);
        remove_btn = menu->addAction(tavri::text("remove_btn", code));
        connect(remove_btn, &QAction::triggered, this, &SettingsDialog::remove_language);
        // Only the item is disabled: a disabled menu takes no clicks or keys, so it would
        // vanish with the button's release and could not be closed with Escape.
        remove_btn->setEnabled(!is_builtin(item->text()));
    } else {
        add_btn = menu->addAction(tavri::text("add_btn", code));
        reset_btn = menu->addAction(tavri::text("reset_btn", code));
        connect(add_btn, &QAction::triggered, this, &SettingsDialog::add_language);
        connect(reset_btn, &QAction::triggered, this, &SettingsDialog::reset_languages);
    }
    menu->popup(languages_list->viewport()->mapToGlobal(position));
}

// `before` must be a copy taken ahead of the change, or there is nothing to go back to.
bool SettingsDialog::store_registry(const tavri::LanguageRegistry& before)
{
    QString error;
    if (tavri::write_languages(tavri::language_list(), tavri::language_list(), registry_file(), &error))
        return true;
    // The file still holds the old registry; memory goes back to it so the two agree.
    const bool refused = tavri::language_list().file_refused;
    tavri::language_list() = before;
    // The flag belongs to the registry, so the copy above overwrote it; the value read after the
    // failed write is put back.
    tavri::language_list().file_refused = refused;
    QMessageBox::warning(this, tavri::tr_key("warning_text"), error);
    return false;
}

void SettingsDialog::remove_language()
{
    QListWidgetItem* item = languages_list->currentItem();
    // Checked here as well, since a direct call does not pass through the menu's disabled item.
    if (!item || is_builtin(item->text()))
        return;
    const tavri::LanguageRegistry before = tavri::language_list();
    tavri::language_list().remove(item->text());
    // Deleting a QListWidgetItem also takes it out of its list. After a failed write it stays, as
    // its record does.
    if (store_registry(before))
        delete item;
}

void SettingsDialog::add_language()
{
    InputDialog dialog(QStringLiteral("Name"), QStringLiteral("Enter name:"), this);
    dialog.exec();
    const QString name = dialog.text_value();
    // A name of blanks only would be an item nobody can see.
    if (name.trimmed().isEmpty())
        return;
    if (tavri::language_list().contains(name)) {
        // Names are unique; the record that has this one stays as it is.
        QMessageBox::information(this, tavri::tr_key("warning_text"),
                                 QStringLiteral("The language \"%1\" is in the list already.").arg(name));
        return;
    }
    const tavri::LanguageRegistry before = tavri::language_list();
    tavri::language_list().set(name, tavri::LanguageRecord{});
    if (store_registry(before))
        languages_list->addItem(name);
}

void SettingsDialog::reset_languages()
{
    tavri::LanguageRegistry builtins;
    builtins.reset_to_builtins(tavri::CONFIG_PATH());
    QString error;
    QStringList problems;
    if (!tavri::write_languages(builtins, tavri::language_list(), registry_file(), &error))
        problems.append(error);
    // The rule files are reset even if the registry could not be written; the problems of both
    // steps go into one message.
    problems += tavri::reset_rule_files(tavri::CONFIG_PATH());
    if (!problems.isEmpty())
        QMessageBox::warning(this, tavri::tr_key("warning_text"), problems.join(QLatin1Char('\n')));
    Q_EMIT restart_wanted();
}
