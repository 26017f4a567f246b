#pragma once
// The run scripts that run a command template in a file's folder and record its exit code in a
// file beside the source, and the reading of that exit-code file.
//
// The command template is run as its author wrote it. The file's path is outside input, so it is
// put into the command line only in forms the shell reads as data:
// - bash: a path made only of characters that no shell context gives a meaning stays literal;
//   any other path is named through the environment variable RUN_FILE_VARIABLE, whose value the
//   shell never parses as code, quoted to suit the context the placeholder stands in.
// - cmd.exe: percent expansion happens before cmd reads quotes and operators, so a variable would
//   not help there. The path stays literal, always inside double quotes (which a Windows path can
//   never contain), with every percent sign doubled; the script runs with delayed expansion off.
#include "commandtemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavri {

// The environment variable through which a bash run script receives the file's path.
inline const QString RUN_FILE_VARIABLE = QStringLiteral("TAVRI_FILE");
// What the runner records on a platform that has no run script.
inline const QString NO_TERMINAL_MESSAGE = QStringLiteral("Can`t start terminal in this operating system");

// The exit-code file of a source file for one run: its name with ".output" appended, in
// `run_folder`, a fresh folder only the user can write, so the name can never be taken by an
// existing file or a link.
QString exit_code_file(const QString& run_folder, const QString& file);
// "process_<id>.txt", the copy of the template a run used.
QString command_file_name(quint64 thread_id);
// "process_<id>.bat" or "process_<id>.sh".
QString windows_script_name(quint64 thread_id);
QString linux_script_name(quint64 thread_id);

// A POSIX shell word that stands for `text` literally: unchanged when it holds only characters
// that need no quoting, otherwise single-quoted.
QString shell_quote(const QString& text);

// What replaces {filename} in a bash command line, given the command line before it. Where the
// placeholder stands inside a quoted string that is itself shell code (after "-c" or "eval"), the
// inner shell expands the variable, inside double quotes, so the path is data at every level.
QString bash_path_insertion(const QString& before, const QString& path);
// What replaces {filename} in a cmd.exe command line, given the command line before it.
QString cmd_path_insertion(const QString& before, const QString& path);

// The Linux script: eight lines joined by line feeds, no line end after the last, UTF-8.
// `folder` is the folder the command runs in, `file` the source file's full path, `output` the
// exit-code file. When the folder cannot be entered the script ends before running anything.
QByteArray linux_run_script(const QString& folder, const QString& file, const CommandTemplate& command,
                            const QString& output);

// The Windows script: eight lines joined by carriage return and line feed, no line end after the
// last, UTF-8 without byte-order mark. Nothing (with a reason) when a path holds a character that
// cannot stand inside double quotes on a cmd.exe line (a double quote or a control character).
std::optional<QByteArray> windows_run_script(const QString& folder, const QString& file,
                                             const CommandTemplate& command, const QString& output,
                                             QString* error = nullptr);

// The lines of `text` as Python's str.splitlines gives them.
QStringList split_lines(const QString& text);
// The status a finished run shows for the content of its exit-code file.
QString status_from_exit_code_text(const QString& text);

}  // namespace tavri
