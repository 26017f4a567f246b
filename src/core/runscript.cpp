#include "runscript.h"
#include "paths.h"

#include <QRegularExpression>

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
struct QuoteScan {
    BashQuote state = BashQuote::None;
    // Where the quoted string open at the end begins (its quote character).
    qsizetype opened_at = -1;
};

QuoteScan scan_bash_quotes(const QString& text)
{
    BashQuote state = BashQuote::None;
    qsizetype opened_at = -1;
    bool after_dollar = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dollar_before = after_dollar;
        after_dollar = false;
        switch (state) {
        case BashQuote::None:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                state = c == QLatin1Char('"') ? BashQuote::Double
                                              : dollar_before ? BashQuote::AnsiC : BashQuote::Single;
                opened_at = i;
            } else if (c == QLatin1Char('$'))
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
    return {state, state == BashQuote::None ? -1 : opened_at};
}

BashQuote bash_quote_state(const QString& text)
{
    return scan_bash_quotes(text).state;
}

// True when the quoted string that starts after `prefix` is handed to a shell as code: it follows
// an option cluster holding "c" ("sh -c", "bash -lc") or "eval".
bool quoted_string_is_shell_code(const QString& prefix)
{
    static const QRegularExpression last_word(QStringLiteral("(\\S+)\\s+\\$?$"));
    const QRegularExpressionMatch match = last_word.match(prefix);
    if (!match.hasMatch())
        return false;
    static const QRegularExpression code_option(QStringLiteral("^-[A-Za-z]*c[A-Za-z]*$"));
    const QString word = match.captured(1);
    return word == QLatin1String("eval") || code_option.match(word).hasMatch();
}

// The text of a double-quoted string as the shell passes it on: backslash escapes removed.
QString unescape_double_quoted(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()
            && QStringLiteral("\"\\$`").contains(text[i + 1]))
            ++i;
        out += text[i];
    }
    return out;
}

// The insertion for a placeholder inside shell code quoted for an outer shell: a reference to
// the variable that the inner shell expands inside double quotes, written so that the outer
// shell passes it on unchanged.
QString inner_shell_insertion(BashQuote outer, const QString& inner_code, const QString& variable)
{
    if (outer == BashQuote::Double) {
        const QString escaped = QStringLiteral("\\$") + variable.mid(1);
        switch (bash_quote_state(unescape_double_quoted(inner_code))) {
        case BashQuote::Double:
            return escaped;
        case BashQuote::Single:
        case BashQuote::AnsiC:
            return QStringLiteral("'\\\"") + escaped + QStringLiteral("\\\"'");
        case BashQuote::None:
            break;
        }
        return QStringLiteral("\\\"") + escaped + QStringLiteral("\\\"");
    }
    // Inside single quotes nothing is expanded by the outer shell.
    if (bash_quote_state(inner_code) == BashQuote::Double)
        return variable;
    return QLatin1Char('"') + variable + QLatin1Char('"');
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

QString exit_code_file(const QString& run_folder, const QString& file)
{
    return run_folder + QLatin1Char('/') + file_name_of(file) + QStringLiteral(".output");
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
    const QuoteScan scan = scan_bash_quotes(before);
    if (scan.state != BashQuote::None && quoted_string_is_shell_code(before.left(scan.opened_at))) {
        const qsizetype code_start = scan.opened_at + 1;
        return inner_shell_insertion(scan.state, before.mid(code_start), variable);
    }
    switch (scan.state) {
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

QByteArray linux_run_script(const QString& folder, const QString& file, const CommandTemplate& command,
                            const QString& exit_code_path)
{
    const QString output = shell_quote(exit_code_path);
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("cd ") + shell_quote(root_safe_folder(folder)) + QStringLiteral(" || exit 1"),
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
                                             const CommandTemplate& command, const QString& exit_code_path,
                                             QString* error)
{
    if (!cmd_quotable(folder, error) || !cmd_quotable(file, error) || !cmd_quotable(exit_code_path, error))
        return std::nullopt;
    const QString output = QLatin1Char('"') + double_percents(exit_code_path) + QLatin1Char('"');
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
