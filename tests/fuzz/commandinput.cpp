/*
 * Turns raw fuzz bytes into a command-template test case and supplies the checks and commands its
 * targets share. Fields are taken from the input strictly in order, so swapping two reads changes
 * what every saved input means. Folder and name bytes are made into valid path parts below the
 * given base, while the template text stays as decoded.
 */
#include "commandinput.h"

namespace tavri::fuzz {

namespace {

QString template_text(const CommandTemplate& pieces)
{
    QString text;
    for (const TemplatePiece& piece : pieces) {
        if (piece.placeholder) {
            text += QStringLiteral("{filename}");
        } else {
            QString literal = piece.literal;
            // Braces in literal text are written doubled, so "a{b}" becomes "a{{b}}" and can't be
            // mistaken for a placeholder.
            literal.replace(QLatin1Char('{'), QStringLiteral("{{")).replace(QLatin1Char('}'), QStringLiteral("}}"));
            text += literal;
        }
    }
    return text;
}

// A path component from any bytes: no "/", no NUL, not "." or "..", short enough for a file name.
QString component(const QByteArray& bytes)
{
    QByteArray clean = bytes;
    clean.replace('\0', '_').replace('/', '_');
    QString name = QString::fromUtf8(clean.left(120));
    // The prefix turns "" into "x" and ".." into "x..", so no part vanishes or climbs out of the
    // base.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("x") + name;
    return name;
}

}  // namespace

CommandInput read_command_input(Input& input, const QString& base)
{
    CommandInput read;
    read.template_text = QString::fromUtf8(input.until('\0'));
    const QByteArray folder_bytes = input.until('\0');
    const QByteArray name_bytes = input.until('\0');
    // Must come before the choice is read, which may use up the last byte. An empty name with
    // bytes left still counts, and becomes "x".
    read.has_file = !input.empty() || !name_bytes.isEmpty();
    read.folder = base;
    // Empty parts are dropped: "a//../b" gives base/a/x../b.
    for (const QByteArray& part : folder_bytes.split('/'))
        if (!part.isEmpty())
            read.folder += QLatin1Char('/') + component(part);
    read.file = read.folder + QLatin1Char('/') + component(name_bytes);
    // Only the list's size matters here, so an empty output path will do.
    read.choice = input.below(unsigned(harmless_commands({}).size()));
    return read;
}

void check_template_round_trip(const QString& text)
{
    QString error;
    if (const auto pieces = parse_command_template(text, &error)) {
        FUZZ_CHECK(template_text(*pieces) == text, text);
        const auto expanded = expand_command_template(text, QStringLiteral("/p"), &error);
        FUZZ_CHECK(expanded.has_value(), error);
    } else {
        FUZZ_CHECK(!error.isEmpty(), text);
    }
}

// The order is fixed: QUOTED_DOUBLE, QUOTED_SINGLE and FIRST_WORD_ONLY are indexes into this list.
// The output path is appended unquoted, so it must be one plain shell word without braces.
QStringList harmless_commands(const QString& out)
{
    return {
        QStringLiteral("printf '%s\\0' {filename} > ") + out,
        QStringLiteral("printf '%s\\0' \"{filename}\" > ") + out,
        QStringLiteral("printf '%s\\0' '{filename}' > ") + out,
        QStringLiteral("sh -c \"printf '%s\\0' {filename}\" > ") + out,
        QStringLiteral("eval \"printf '%s\\0' {filename}\" > ") + out,
        QStringLiteral("bash -c 'printf \"%s\\0\" \"$1\"' _ {filename} > ") + out,
    };
}

}  // namespace tavri::fuzz
