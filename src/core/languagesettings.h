#pragma once
// What the settings dialogs decide about language records without a widget: comparing records,
// reading the file formats typed into a field, the command history kept per language, the
// starter rule file of a new language, and writing the registry and the default rule files
// without destroying what the user had.
#include "languageregistry.h"

#include <QString>
#include <QStringList>

namespace tavri {

// The one rule of a starter rule file: every run of ASCII letters and digits in grey.
extern const QString STARTER_RULE;

// True when the four keys are equal (the formats in order). Members a record read from the file
// holds beyond the four are not the dialog's to change and are not compared.
bool same_record(const LanguageRecord& a, const LanguageRecord& b);

// The formats typed into the field: split at runs of white space, empty parts dropped. Commas
// and dots stay part of the formats.
QStringList split_formats(const QString& text);

// The template the find buttons make from a chosen executable: the path and the placeholder,
// each between double quotes.
QString executable_template(const QString& executable);

// The used commands of one language, as the "CompilerHistory" group keeps them.
struct CommandHistory {
    QStringList start_command;
    QStringList debug_command;
    bool operator==(const CommandHistory& other) const = default;
};
// An entry of "CompilerHistory". Anything that is not a JSON object whose "start_command" and
// "debug_command" are lists of texts reads as empty (a missing entry too).
CommandHistory parse_command_history(const QString& text);
// The compact JSON text stored for `history`.
QString command_history_text(const CommandHistory& history);
// Each text once, in the order of first appearance.
QStringList distinct_texts(const QStringList& texts);

// The file name of the starter rule file of language `name`: the name in lower case with ".hl".
// A name that is no plain file name ("/", "\", "..", ":", characters file systems refuse,
// device names, leading or trailing dots) is made into one, so the file stays inside the folder.
QString starter_rule_file_name(const QString& name);
// Where the starter rule file of `name` goes in `config`'s highlights folder. A file of that name
// that another language of `registry` uses is not taken: a numbered name is used instead.
QString starter_rule_path(const QString& config, const QString& name, const LanguageRegistry& registry);
// Writes the starter rule file at `path`. A different file already there is set aside first
// (trash, or kept beside), so no user's rules are lost. False with a reason when it fails.
bool write_starter_rule_file(const QString& path, QString* error = nullptr);

// Writes `contents` to the registry file `path`. When the running program's registry `loaded`
// refused that file at start-up, the file is set aside first, since its records were never read.
bool write_languages(const LanguageRegistry& contents, LanguageRegistry& loaded, const QString& path,
                     QString* error = nullptr);

// Writes the four default rule files into `config`'s highlights folder. A file whose text differs
// from its default is set aside first (trash, or kept beside); a file that cannot be set aside
// is left as it is. Returns a message for each file that was not written.
QStringList reset_rule_files(const QString& config);

}  // namespace tavri
