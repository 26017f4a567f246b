#include "runscript.h"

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
    return c.unicode() >= 0x80 && (c.isLetterOrNumber() || c.isMark());
}

bool only_chars(const QString& text, bool (*allowed)(QChar))
{
    for (QChar c : text)
        if (!allowed(c))
            return false;
    return true;
}

// Characters that bash reads as part of a word in every quoting context, braces and commas
// (brace expansion) and the tilde excluded.
bool is_bash_plain(QChar c)
{
    return is_ascii_word_char(c) || QStringLiteral("/.+:@%=-").contains(c) || is_plain_non_ascii(c);
}

// Characters that cmd.exe reads as part of an argument outside quotes.
bool is_cmd_plain(QChar c)
{
    return is_ascii_word_char(c) || QStringLiteral("/\\.+:@~-").contains(c) || is_plain_non_ascii(c);
}

enum class BashQuote { None, Double, Single, AnsiC };

// The quoting state bash is in at the end of `text`. Nested command substitutions are not
// followed: a wrong guess there only changes how the path is split, never runs it.
BashQuote bash_quote_state(const QString& text)
{
    BashQuote state = BashQuote::None;
    bool after_dollar = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dollar_before = after_dollar;
        after_dollar = false;
        switch (state) {
        case BashQuote::None:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('\''))
                state = dollar_before ? BashQuote::AnsiC : BashQuote::Single;
            else if (c == QLatin1Char('"'))
                state = BashQuote::Double;
            else if (c == QLatin1Char('$'))
                after_dollar = true;
            break;
        case BashQuote::Double:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                state = BashQuote::None;
            break;
        case BashQuote::AnsiC:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('\''))
                state = BashQuote::None;
            break;
        case BashQuote::Single:
            if (c == QLatin1Char('\''))
                state = BashQuote::None;
            break;
        }
    }
    return state;
}

// True when cmd.exe is inside double quotes at the end of `text`.
bool cmd_in_quotes(const QString& text)
{
    bool quoted = false;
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
    if (folder.isEmpty())
        return QStringLiteral("/");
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

}  // namespace

QString exit_code_file(const QString& file)
{
    return file + QStringLiteral(".output");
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
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\"'\"'")) + QLatin1Char('\'');
}

QString bash_path_insertion(const QString& before, const QString& path)
{
    if (only_chars(path, is_bash_plain))
        return path;
    const QString variable = QStringLiteral("${") + RUN_FILE_VARIABLE + QLatin1Char('}');
    switch (bash_quote_state(before)) {
    case BashQuote::Double:
        return variable;
    case BashQuote::Single:
        return QStringLiteral("'\"") + variable + QStringLiteral("\"'");
    case BashQuote::AnsiC:
        return QStringLiteral("'\"") + variable + QStringLiteral("\"$'");
    case BashQuote::None:
        break;
    }
    return QLatin1Char('"') + variable + QLatin1Char('"');
}

QString cmd_path_insertion(const QString& before, const QString& path)
{
    const QString literal = double_percents(path);
    if (cmd_in_quotes(before) || only_chars(path, is_cmd_plain))
        return literal;
    return QLatin1Char('"') + literal + QLatin1Char('"');
}

QByteArray linux_run_script(const QString& folder, const QString& file, const CommandTemplate& command)
{
    const QString output = shell_quote(exit_code_file(file));
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("cd ") + shell_quote(root_safe_folder(folder)),
        QStringLiteral("echo \"Interrupted\" > ") + output,
        expand_command_template(command, [&file](const QString& before) { return bash_path_insertion(before, file); }),
        QStringLiteral("ec=$?"),
        QStringLiteral("echo \"Exit code: $ec\""),
        QStringLiteral("echo $ec > ") + output,
        QStringLiteral("read -r -p \"Press enter to continue...\" key"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

std::optional<QByteArray> windows_run_script(const QString& folder, const QString& file,
                                             const CommandTemplate& command, QString* error)
{
    if (!cmd_quotable(folder, error) || !cmd_quotable(file, error))
        return std::nullopt;
    const QString output = QLatin1Char('"') + double_percents(exit_code_file(file)) + QLatin1Char('"');
    const QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("chcp 65001>nul"),
        QStringLiteral("cd /d \"") + double_percents(root_safe_folder(folder)) + QLatin1Char('"'),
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
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString status_from_exit_code_text(const QString& text)
{
    const QStringList lines = split_lines(text);
    if (lines.size() != 1)
        return QStringLiteral("Interrupted");
    return QStringLiteral("Exit code: ") + strip_trailing_space(lines.first());
}

}  // namespace tavri
