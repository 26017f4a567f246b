#pragma once
// The start-up steps that need no widget: the style table and the configuration folder.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavri {

using StyleTable = QList<QPair<QString, QString>>;

// Every regular "*.qss" file of `folder`, name less ".qss" → text, in listing order.
StyleTable load_styles(const QString& folder);
// The program's style table, filled once at start-up.
StyleTable& style();
QString style_text(const QString& name, bool* found = nullptr);
// The sheet to give the application for a style's text: empty when the text holds nothing but
// comments and white space, as "System" does. Any sheet at all, even one without a rule, sends
// every widget through Qt's style-sheet engine, which makes building and painting them slower.
QString applied_style_sheet(const QString& text);

// Creates extensions/ and highlights/ and writes each missing default rule file; an existing
// rule file is never touched. Returns a message for every item that could not be made.
QStringList prepare_config_folder(const QString& config);
// Writes one default rule file whole; false with a reason when it fails.
bool write_default_rule_file(const QString& config, const QString& file_name, QString* error);

// A command-line argument made into an absolute path (relative ones are taken from `base`, the
// folder the program was started in): "\" becomes "/", and double quotes are removed unless the
// argument names an existing file with them, as a quote is a legal file-name character on Linux.
QString clean_argument(const QString& argument, const QString& base);

enum class ArgumentKind { Project, RuleFile, File, Ignored };
// Where an opened path goes, for start-up and for add_tab alike: a project file to the project
// settings, a rule file to the highlight maker, any other regular file to an editor tab; what is
// no existing regular file is ignored.
ArgumentKind classify_argument(const QString& path);
// The command line after the program name, read before the application exists so that "--help"
// and "--version" need no display.
struct CommandLine {
    enum class Action { Start, Help, Version, Error };
    Action action = Action::Start;
    QString error;  // for Error: what was wrong, for the message before the usage line
    bool no_extensions = false;
    // The file arguments as given, each with the line a "+N" before it asked for (0: none).
    QList<QPair<QString, int>> files;
};
CommandLine parse_command_line(const QStringList& arguments);
QString usage_line();
QString help_text();

// A file to open and the line to put the caret on (1 is the first; 0 leaves the caret alone).
struct OpenTarget {
    QString path;
    int line = 0;
    bool operator==(const OpenTarget&) const = default;
};
// A file argument made into a target: "name:120" opens "name" at line 120 unless a file of the
// whole name exists. An empty argument gives an empty path.
OpenTarget resolve_argument(const QString& argument, int line, const QString& base);
// Every file the command line names, relative ones taken from `base`.
QList<OpenTarget> open_targets(const CommandLine& command_line, const QString& base);

// The title of the highlight maker opened for a rule file.
QString highlight_maker_title(const QString& path);

}  // namespace tavri
