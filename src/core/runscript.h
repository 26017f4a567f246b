#pragma once
// The run scripts that run a command template in a file's folder and record its exit code in a
// file beside the source, and the reading of that exit-code file.
//
// The command template is run as its author wrote it. The file's path is outside input, and a
// template may hand its command line to further shells (sh -c "...", eval, a pipe into sh), so no
// reading of the template can tell how often the path will be parsed as code. Hence:
// - bash: a path made only of characters no shell gives a meaning goes in literally. Any other
//   path never reaches the script at all: the run uses an alias of safe characters instead, a
//   symbolic link in the run's own private folder (see run_paths).
// - cmd.exe: percent expansion happens before cmd reads quotes and operators. The path stays
//   literal, always inside double quotes (which a Windows path can never contain), with every
//   percent sign doubled; the script runs with delayed expansion off.
#include "commandtemplate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavri {

// What the runner records on a platform that has no run script.
inline const QString NO_TERMINAL_MESSAGE = QStringLiteral("Can`t start terminal in this operating system");

// The exit-code file of a source file for one run: its name (made safe) with ".output" appended,
// in `run_folder`, a fresh folder only the user can write, so the name can never be taken by an
// existing file or a link.
QString exit_code_file(const QString& run_folder, const QString& file);

// True when `path` holds a character some shell reads as more than a letter of a word (quotes,
// backslash, $ and backtick, ; & | < > ( ) { } [ ] * ? ~ # !, any control character such as a
// line break or a tab) or has a part (after a "/" or a blank) that begins with "-". Such a path
// is never put into shell code; blanks and letters beyond ASCII are not counted.
bool needs_alias(const QString& path);
// `name` as one plain word: every character but ASCII letters, digits, "_", "." and "+" (and "-"
// after the first) replaced by "_".
QString alias_name(const QString& name);

// A symbolic link a run makes before its script starts.
struct RunLink {
    QString link;
    QString target;

    bool operator==(const RunLink& other) const = default;
};

// The paths a Linux run script names. Each is either the real one, when it needs no alias, or a
// path through a link inside the run's private folder.
struct RunPaths {
    QString folder;  // the folder the command runs in
    QString file;    // what replaces {filename}
    QString output;  // the exit-code file
    QList<RunLink> links;

    bool operator==(const RunPaths& other) const = default;
};
// The paths for running `file` in `folder` with `run_folder` as the run's private folder, which
// must itself need no alias. A folder that needs one is entered through "<run_folder>/folder"; a
// file name that needs one is run as "<run_folder>/alias/<safe name>".
RunPaths run_paths(const QString& run_folder, const QString& folder, const QString& file);
// "process_<id>.txt", the copy of the template a run used.
QString command_file_name(quint64 thread_id);
// "process_<id>.bat" or "process_<id>.sh".
QString windows_script_name(quint64 thread_id);
QString linux_script_name(quint64 thread_id);

// A POSIX shell word that stands for `text` literally: unchanged when it holds only characters
// that need no quoting, otherwise single-quoted.
QString shell_quote(const QString& text);

// What replaces {filename} in a cmd.exe command line, given the command line before it.
QString cmd_path_insertion(const QString& before, const QString& path);

// The Linux script: eight lines joined by line feeds, no line end after the last, UTF-8.
// `paths` come from run_paths; the file's path goes into the command line as it is. Nothing (with
// a reason) when that path would need an alias. When the folder cannot be entered the script ends
// before running anything.
std::optional<QByteArray> linux_run_script(const RunPaths& paths, const CommandTemplate& command,
                                           QString* error = nullptr);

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
