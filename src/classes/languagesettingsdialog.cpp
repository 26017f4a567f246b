/*
 * Edits one language's record from the shared registry and its remembered commands. The
 * constructor fills the fields from both; the find buttons only change fields, while editing the
 * highlight file may also write a starter rule file and put its path into the registry in memory.
 * The dialog writes the languages file only in save_language(), which compares the fields with
 * both the registry's record and the one seen at opening, writes the registry, then the history,
 * and asks for a restart last. If the registry can't be written, the earlier one is put back and
 * the dialog stays open.
 */
#include "languagesettingsdialog.h"

#include "defaults.h"
#include "filechooser.h"
#include "functions.h"
#include "highlightmaker.h"
#include "languageregistry.h"
#include "languagesettings.h"
#include "lineedit.h"
#include "paths.h"
#include "settings.h"
#include "startup.h"
#include "texts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

namespace {

// Items keep their order from top to bottom, so an executable chosen last in the dialog leads the
// stored history.
QStringList item_texts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

}  // namespace

LanguageSettingsDialog::LanguageSettingsDialog(const QString& name, QWidget* parent)
    : QDialog(parent), language(name)
{
    setModal(true);
    setMinimumSize(400, 250);
    const QString code = tavri::current_language();

    // A record the registry does not hold shows as empty.
    const tavri::LanguageRecord* stored = tavri::language_list().find(language);
    const tavri::LanguageRecord record = stored ? *stored : tavri::LanguageRecord{};
    // Kept apart from the registry's record, which highlight_maker_call() can change while the
    // dialog is open; save_language() compares with both.
    opened_record = record;
    const tavri::CommandHistory history = tavri::parse_command_history(
        tavri::read_text(*tavri::open_group(QStringLiteral("CompilerHistory")), language));

    highlight = new QLineEdit(record.highlight, this);
    highlight->setPlaceholderText(QStringLiteral("Highlight file path"));
    new LineEditMenu(highlight);
    file_formats = new QLineEdit(record.file_formats.join(QLatin1Char(' ')), this);
    file_formats->setPlaceholderText(QStringLiteral("Supported file formats"));
    new LineEditMenu(file_formats);
    start_command = make_command_box(QStringLiteral("Start command"), record.start_command, history.start_command);
    debug_command = make_command_box(QStringLiteral("Debug command"), record.debug_command, history.debug_command);

    find_highlight = new QPushButton(tavri::text("find_highlight_btn", code), this);
    find_start = new QPushButton(tavri::text("find_start_btn", code), this);
    find_debug = new QPushButton(tavri::text("find_debug_btn", code), this);
    edit_highlight_btn = new QPushButton(tavri::text("edit_highlight_btn", code), this);
    save_btn = new QPushButton(tavri::text("save_btn", code), this);
    // Enter confirms a command in its box; it must not press a button as well.
    for (QPushButton* button : {find_highlight, find_start, find_debug, edit_highlight_btn, save_btn})
        button->setAutoDefault(false);
    connect(find_highlight, &QPushButton::clicked, this, &LanguageSettingsDialog::find_highlight_file);
    connect(find_start, &QPushButton::clicked, this, &LanguageSettingsDialog::find_compiler);
    connect(find_debug, &QPushButton::clicked, this, &LanguageSettingsDialog::find_debugger);
    connect(edit_highlight_btn, &QPushButton::clicked, this, &LanguageSettingsDialog::highlight_maker_call);
    connect(save_btn, &QPushButton::clicked, this, &LanguageSettingsDialog::save_language);

    auto grid = new QGridLayout(this);
    grid->addWidget(highlight, 0, 0, 1, 6);
    grid->addWidget(file_formats, 1, 0, 1, 6);
    grid->addWidget(start_command, 2, 0, 1, 6);
    grid->addWidget(debug_command, 3, 0, 1, 6);
    grid->addWidget(find_highlight, 4, 0, 1, 2);
    grid->addWidget(find_start, 4, 2, 1, 2);
    grid->addWidget(find_debug, 4, 4, 1, 2);
    grid->addWidget(edit_highlight_btn, 5, 0, 1, 3);
    grid->addWidget(save_btn, 5, 3, 1, 3);
}

// The record's command is the first and current item, with the history below it. The same command
// can therefore appear twice; save_language() passes the items through distinct_texts() before
// storing them. An empty command still takes the first place, so the box opens empty and shows its
// placeholder.
QComboBox* LanguageSettingsDialog::make_command_box(const QString& placeholder, const QString& first,
                                                    const QStringList& history)
{
    auto box = new QComboBox(this);
    box->setObjectName(QStringLiteral("asline"));
    box->setEditable(true);
    box->lineEdit()->setPlaceholderText(placeholder);
    new LineEditMenu(box->lineEdit());
    box->addItem(first);
    box->addItems(history);
    box->setCurrentIndex(0);
    return box;
}

void LanguageSettingsDialog::show_problem(const QString& message)
{
    QMessageBox::warning(this, tavri::tr_key("warning_text"), message);
}

void LanguageSettingsDialog::find_highlight_file()
{
    const QString chosen = FileChooser::choose(this, FileChooser::Mode::Open, tavri::rule_folder(tavri::CONFIG_PATH()),
                                               QStringLiteral("Highlight files (*.hl)"));
    if (!chosen.isEmpty())
        highlight->setText(chosen);
}

std::optional<QString> LanguageSettingsDialog::choose_executable()
{
    const QString chosen = FileChooser::choose_executable(this, tavri::USER());
    // No choice becomes nullopt, so the callers leave their command box as it is.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void LanguageSettingsDialog::find_compiler()
{
    if (const auto chosen = choose_executable()) {
        start_command->insertItem(0, tavri::executable_template(*chosen));
        // The combo box keeps the old item selected when one is inserted above it, so the new one
        // has to be made current: A, B becomes C, A, B with C selected.
        start_command->setCurrentIndex(0);
    }
}

void LanguageSettingsDialog::find_debugger()
{
    if (const auto chosen = choose_executable()) {
        debug_command->insertItem(0, tavri::executable_template(*chosen));
        debug_command->setCurrentIndex(0);
    }
}

// Works on the registry's record, not on a path typed in the field and not yet saved.
void LanguageSettingsDialog::highlight_maker_call()
{
    tavri::LanguageRegistry& registry = tavri::language_list();
    const tavri::LanguageRecord* record = registry.find(language);
    if (!record) {
        show_problem(QStringLiteral("The language \"%1\" is no longer in the list.").arg(language));
        return;
    }
    if (record->highlight.isEmpty()) {
        const QString path = tavri::starter_rule_path(tavri::CONFIG_PATH(), language, registry);
        QString error;
        // The file is written before the record names it; on failure the registry and the field
        // stay as they were.
        if (!tavri::write_starter_rule_file(path, &error)) {
            show_problem(error);
            return;
        }
        tavri::LanguageRecord changed = *record;
        changed.highlight = path;
        registry.set(language, changed);
        highlight->setText(path);
    }
    // Looked up afresh, since set() may have replaced the record found above.
    const QString path = registry.find(language)->highlight;
    HighlightMaker maker(tavri::resource_path(path), tavri::highlight_maker_title(path), this);
    maker.exec();
}

void LanguageSettingsDialog::save_language()
{
    tavri::LanguageRegistry& registry = tavri::language_list();
    const tavri::LanguageRecord* stored = registry.find(language);
    // Starting from the stored record keeps any values the dialog has no field for; a language
    // gone from the registry starts from an empty record.
    tavri::LanguageRecord record = stored ? *stored : tavri::LanguageRecord{};
    record.highlight = highlight->text();
    record.file_formats = tavri::split_formats(file_formats->text());
    record.start_command = start_command->currentText();
    record.debug_command = debug_command->currentText();
    // A rule file that Edit highlight made is in memory only, so it counts as a change to store.
    if (stored && tavri::same_record(record, *stored) && tavri::same_record(record, opened_record)) {
        // Closes without writing the file, storing the history or asking for a restart. If the
        // record opened with no rule file and Edit highlight gave it one, the field equals the
        // registry but not opened_record, so this is not reached.
        accept();
        return;
    }

    const tavri::LanguageRegistry before = registry;
    registry.set(language, record);
    QString error;
    if (!tavri::write_languages(registry, registry, tavri::config_item(QStringLiteral("languages.json")), &error)) {
        // The dialog stays open with what was typed; memory goes back to what the file holds.
        const bool refused = registry.file_refused;
        registry = before;
        // The copy was taken before the write, so the flag as the write left it is carried over.
        registry.file_refused = refused;
        show_problem(error);
        return;
    }

    const tavri::CommandHistory history{tavri::distinct_texts(item_texts(start_command)),
                                        tavri::distinct_texts(item_texts(debug_command))};
    auto store = tavri::open_group(QStringLiteral("CompilerHistory"));
    store->setValue(language, tavri::command_history_text(history));
    // Flushed before the signal, as a receiver may restart the program.
    store->sync();

    Q_EMIT restart_wanted();
    accept();
}
