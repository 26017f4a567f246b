/*
 * Splits a command template into literal and placeholder pieces, then joins them with the file's
 * path filled in. Parsing is one pass from left to right that stops at the first malformed brace.
 * Inserted text is not parsed again, so braces in a file name stay as they are.
 */
#include "commandtemplate.h"

namespace tavri {

namespace {

const QString PLACEHOLDER_NAME = QStringLiteral("filename");

void append_literal(CommandTemplate& pieces, QChar c)
{
    // Neighbouring characters collect in one piece; a new one starts only at the beginning or
    // after a placeholder.
    if (pieces.isEmpty() || pieces.last().placeholder)
        pieces.append(TemplatePiece{});
    pieces.last().literal += c;
}

}  // namespace

std::optional<CommandTemplate> parse_command_template(const QString& text, QString* error)
{
    CommandTemplate pieces;
    auto fail = [error](const QString& reason) -> std::optional<CommandTemplate> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Doubling is tested before a field is sought, so "{{filename}}" yields the literal text
        // "{filename}", while "{{{filename}}}" yields "{", the placeholder and "}".
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == QLatin1Char('{')) {
            if (doubled) {
                append_literal(pieces, c);
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            // Reported positions count from 1: in "a{b" the brace has index 1 and is reported at
            // position 2.
            if (close < 0)
                return fail(QStringLiteral("unmatched '{' at position %1").arg(i + 1));
            const QString field = text.mid(i + 1, close - i - 1);
            // The match is exact, so "{ filename }" with spaces is an unknown field.
            if (field != PLACEHOLDER_NAME)
                return fail(QStringLiteral("unknown field {%1}").arg(field));
            pieces.append(TemplatePiece{QString(), true});
            // Resumes after the closing brace, which would otherwise be met again as a single '}'.
            i = close;
        } else if (c == QLatin1Char('}')) {
            if (!doubled)
                return fail(QStringLiteral("single '}' at position %1").arg(i + 1));
            append_literal(pieces, c);
            ++i;
        } else {
            append_literal(pieces, c);
        }
    }
    return pieces;
}

QString expand_command_template(const CommandTemplate& pieces,
                                const std::function<QString(const QString& before)>& insert)
{
    QString command;
    for (const TemplatePiece& piece : pieces)
        command += piece.placeholder ? insert(command) : piece.literal;
    return command;
}

std::optional<QString> expand_command_template(const QString& text, const QString& filename, QString* error)
{
    const auto pieces = parse_command_template(text, error);
    if (!pieces)
        return std::nullopt;
    return expand_command_template(*pieces, [&filename](const QString&) { return filename; });
}

}  // namespace tavri
