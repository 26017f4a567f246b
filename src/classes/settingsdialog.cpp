#include "settingsdialog.h"

#include "defaults.h"
#include "idewindow.h"
#include "languageregistry.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>

SettingsDialog::SettingsDialog(IdeWindow* parent) : QDialog(parent), ide(parent)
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
    font_size->setRange(1, 400);
    tab_size = new QSpinBox(font_select_group);
    tab_size->setRange(1, 16);
    font_layout->addWidget(fonts);
    font_layout->addWidget(font_size);
    font_layout->addWidget(tab_size);

    auto panel = new QWidget(this);
    auto panel_layout = new QVBoxLayout(panel);
    language = new QComboBox(panel);
    for (const auto& [name, code] : tavri::LANGUAGES())
        language->addItem(name);
    autorun = new QCheckBox(panel);
    autosave = new QCheckBox(panel);
    recent = new QCheckBox(panel);
    completer = new QCheckBox(panel);
    encoding = new QComboBox(panel);
    encoding->addItems(tavri::ENCODINGS());
    for (QWidget* widget : {static_cast<QWidget*>(language), static_cast<QWidget*>(autorun),
                            static_cast<QWidget*>(autosave), static_cast<QWidget*>(recent),
                            static_cast<QWidget*>(completer), static_cast<QWidget*>(encoding)})
        panel_layout->addWidget(widget);

    languages_list = new QListWidget(this);
    fill_languages_list();

    auto grid = new QGridLayout(this);
    grid->addWidget(style_select_group, 0, 0);
    grid->addWidget(panel, 0, 1);
    grid->addWidget(languages_list, 0, 2);
    grid->addWidget(font_select_group, 1, 0, 1, 3);
}

void SettingsDialog::fill_languages_list()
{
    languages_list->clear();
    for (const tavri::LanguageEntry& entry : tavri::language_list().entries())
        languages_list->addItem(entry.name);
}
