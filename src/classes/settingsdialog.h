#pragma once
// The settings dialog: style, font, interface language, encoding, tab size, switches and the
// list of programming languages. Every change is stored at once by handlers the main window binds.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

class IdeWindow;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(IdeWindow* parent);

    IdeWindow* ide = nullptr;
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

    // Refills the language list from the registry, in registry order.
    void fill_languages_list();
};
