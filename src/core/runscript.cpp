/*
 * Builds the text of the bash and cmd.exe scripts that run a command template, and turns the
 * exit-code text they leave into a status. For Linux, run_paths swaps any path with special
 * characters for one through a link, and linux_run_script checks that result again before using
 * it. windows_run_script instead takes the real paths, refuses what double quotes cannot hold and
 * doubles percent signs. The links are only listed in RunPaths, so they must exist before the
 * Linux script starts.
 */
#include "runscript.h"
#include "paths.h"


namespace tavri {

namespace {

bool is_ascii_word_char(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// A letter or digit beyond ASCII: no shell gives such a character a meaning.
bool is_plain_non_ascii(QChar c)
{
    // Tested per UTF-16 unit: a character stored as a surrogate pair is neither letter nor mark
    // here, so a path holding one gets quoted for cmd.exe.
    return c.unicode() >= 0x80 && (c.isLetterOrNumber() || c.isMark());
}

bool only_chars(const QString& text, bool (*allowed)(QChar))
{
    for (QChar c : text)
        if (!allowed(c))
            return false;
    // Empty text passes, which is why shell_quote deals with it before calling this.
    return true;
}

// Characters that cmd.exe reads as part of an argument outside quotes.
bool is_cmd_plain(QChar c)
{
    return is_ascii_word_char(c) || QStringLiteral("/\\.+:@~-").contains(c) || is_plain_non_ascii(c);
}

// True when cmd.exe is inside double quotes at the end of `text`.
bool cmd_in_quotes(const QString& text)
{
    bool quoted = false;
    // A caret escapes the next character only outside quotes, so ^" opens nothing, while inside
    // quotes the caret is an ordinary character and the next quote still closes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!quoted && text[i] == QLatin1Char('^'))
            ++i;
        else if (text[i] == QLatin1Char('"'))
            quoted = !quoted;
    }
    return quoted;
}

// A batch file reads "%%" as one percent sign and expands nothing in it.
QString double_percents(const QString& text)
{
    return QString(text).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A path cmd.exe can hold between double quotes: no quote (it would end them) and no control
// character (a line break would end the line).
bool cmd_quotable(const QString& text, QString* error)
{
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            if (error)
                *error = QStringLiteral("the path %1 holds a character the Windows command line cannot take").arg(text);
            return false;
        }
    }
    return true;
}

// The folder to change to: a file in a root folder has an empty or drive-only `path`.
QString root_safe_folder(const QString& folder)
{
    // An empty folder would make cd stay where it is instead of entering the root.
    if (folder.isEmpty())
        return QStringLiteral("/");
    // To cmd.exe "C:" means the current folder of that drive; "C:/" is its root.
    if (folder.size() == 2 && folder[1] == QLatin1Char(':'))
        return folder + QLatin1Char('/');
    return folder;
}

QString strip_trailing_space(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

bool is_line_break(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x1c: case 0x1d: case 0x1e: case 0x85:
    case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Characters that some shell reads as more than part of a word, in some context.
bool is_shell_special(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("$`\"'\\;&|<>(){}[]*?~#!").contains(c);
}

}  // namespace

bool needs_alias(const QString& path)
{
    // A dash counts only at the start of a word or path part: "/a/-x" and "a -x" need an alias,
    // "/a/b-c" does not.
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (is_shell_special(path[i]))
            return true;
        // After a blank too: a template that leaves {filename} unquoted splits the path there,
        // and a word that begins with "-" would be read as an option.
        if (path[i] == QLatin1Char('-')
            && (i == 0 || path[i - 1] == QLatin1Char('/') || path[i - 1] == QLatin1Char(' ')))
            return true;
    }
    return false;
}

QString alias_name(const QString& name)
{
    // Stricter than needs_alias: no blank either, so the alias is one word in any template.
    QString safe = name;
    // Replaces one unit by one, so the length stays the same: "-my file.py" becomes "_my_file.py".
    // Different names can give the same result.
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe[i];
        const bool plain = c.unicode() < 0x80 && (is_ascii_word_char(c) || c == QLatin1Char('.') || c == QLatin1Char('+')
                                                  || (c == QLatin1Char('-') && i > 0));
        if (!plain)
            safe[i] = QLatin1Char('_');
    }
    return safe;
}

RunPaths run_paths(const QString& run_folder, const QString& folder, const QString& file)
{
    RunPaths paths;
    const QString name = file_name_of(file);
    paths.folder = root_safe_folder(folder);
    paths.file = file;
    paths.output = exit_code_file(run_folder, file);
    // The folder is settled first because its link also replaces the front of the file's path.
    // With "/a$b/x.py" the file becomes "<run_folder>/folder/x.py", which passes the next test, so
    // one link is enough.
    if (needs_alias(paths.folder)) {
        const QString link = join_path(run_folder, QStringLiteral("folder"));
        paths.links.append({link, paths.folder});
        paths.folder = link;
        paths.file = join_path(link, name);
    }
    // Reached with a special character only when the name itself holds one. The link's target is
    // the original file, not the path through the folder link, so it does not depend on the other
    // link.
    if (needs_alias(paths.file)) {
        const QString link = join_path(run_folder, QStringLiteral("alias/") + alias_name(name));
        paths.links.append({link, file});
        paths.file = link;
    }
    return paths;
}

QString exit_code_file(const QString& run_folder, const QString& file)
{
    return join_path(run_folder, alias_name(file_name_of(file)) + QStringLiteral(".output"));
}

QString command_file_name(quint64 thread_id)
{
    return QStringLiteral("process_%1.txt").arg(thread_id);
}

QString windows_script_name(quint64 thread_id)
{
    return QStringLiteral("process_%1.bat").arg(thread_id);
}

QString linux_script_name(quint64 thread_id)
{
    return QStringLiteral("process_%1.sh").arg(thread_id);
}

QString shell_quote(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("''");
    const bool safe = only_chars(text, [](QChar c) {
        return c.unicode() < 0x80 && (is_ascii_word_char(c) || QStringLiteral("@%+=:,./-").contains(c));
    });
    if (safe)
        return text;
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds a
    // double-quoted quote and reopens it: it's becomes 'it'"'"'s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\"'\"'")) + QLatin1Char('\'');
}

QString cmd_path_insertion(const QString& before, const QString& path)
{
    const QString literal = double_percents(path);
    // Inside quotes the template has already opened, a further quote would end them, so the path
    // goes in bare. The plain test looks at the path before doubling, and since "%" is not plain,
    // 100%.py goes in as "100%%.py" with quotes.
    if (cmd_in_quotes(before) || only_chars(path, is_cmd_plain))
        return literal;
    return QLatin1Char('"') + literal + QLatin1Char('"');
}

std::optional<QByteArray> linux_run_script(const RunPaths& paths, const CommandTemplate& command, QString* error)
{
    // The file path goes into the command unquoted, so this check is what keeps special characters
    // out of the script even if the paths were not made by run_paths.
    if (needs_alias(paths.file) || needs_alias(paths.folder)) {
        if (error)
            *error = QStringLiteral("the path %1 cannot go into a command line").arg(paths.file);
        return std::nullopt;
    }
    const QString output = shell_quote(paths.output);
    // "Interrupted" is written before the command so that a run cut short still leaves a record.
    // ec=$? must directly follow the command, because the next echo would replace $? with its own
    // result.
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("cd ") + shell_quote(paths.folder) + QStringLiteral(" || exit 1"),
        QStringLiteral("echo \"Interrupted\" > ") + output,
        expand_command_template(command, [&paths](const QString&) { return paths.file; }),
        QStringLiteral("ec=$?"),
        QStringLiteral("echo \"Exit code: $ec\""),
        QStringLiteral("echo $ec > ") + output,
        QStringLiteral("read -r -p \"Press enter to continue...\" key"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

std::optional<QByteArray> windows_run_script(const QString& folder, const QString& file,
                                             const CommandTemplate& command, const QString& exit_code_path,
                                             QString* error)
{
    if (!cmd_quotable(folder, error) || !cmd_quotable(file, error) || !cmd_quotable(exit_code_path, error))
        return std::nullopt;
    const QString output = QLatin1Char('"') + double_percents(exit_code_path) + QLatin1Char('"');
    // The code page is set to UTF-8 before the first line that holds a path, as the script is
    // encoded that way. The blank before ">" matters: without it, an exit code of 1 would read as
    // "1>", a redirection of handle 1, and the number would be lost. That blank ends up in the
    // file.
    const QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("chcp 65001>nul"),
        QStringLiteral("cd /d \"") + double_percents(root_safe_folder(folder)) + QStringLiteral("\" || exit /b 1"),
        QStringLiteral("echo Interrupted > ") + output,
        expand_command_template(command, [&file](const QString& before) { return cmd_path_insertion(before, file); }),
        QStringLiteral("echo Exit code: %errorlevel%"),
        QStringLiteral("echo %errorlevel% > ") + output,
        QStringLiteral("pause"),
    };
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QStringList split_lines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_line_break(text[i]))
            continue;
        lines.append(text.mid(start, i - start));
        // Carriage return plus line feed is one break, so the second unit is skipped; otherwise an
        // empty line would appear between them.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text that ends in a break adds no empty last line: "0\n" gives one line, "" gives none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString status_from_exit_code_text(const QString& text)
{
    const QStringList lines = split_lines(text);
    // An empty file gives no lines and counts as interrupted, as do several lines. The strip below
    // removes the blank the Windows script leaves, so "0 \r\n" shows as "Exit code: 0".
    if (lines.size() != 1)
        return QStringLiteral("Interrupted");
    return QStringLiteral("Exit code: ") + strip_trailing_space(lines.first());
}

}  // namespace tavri
