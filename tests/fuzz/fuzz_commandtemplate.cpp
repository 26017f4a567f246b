// Command templates and the run script they become.
// Input: template text, a NUL, a folder (may hold "/"), a NUL, a file name, a NUL, one byte
// choosing a harmless command.
// Checks: a template that parses is made of its pieces exactly; for any folder and file name (any
// bytes, quotes, $(), backticks, line breaks, a leading "-"), the Linux run script, run by bash
// with a command that prints its arguments, passes the file as exactly one argument that names
// the file (split only at blanks where the template leaves the placeholder unquoted), and
// creates nothing but its exit-code file and that output.
#include "commandtemplate.h"
#include "fuzzsupport.h"
#include "runscript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

using namespace tavri;

namespace {

QString template_text(const CommandTemplate& pieces)
{
    QString text;
    for (const TemplatePiece& piece : pieces) {
        if (piece.placeholder) {
            text += QStringLiteral("{filename}");
        } else {
            QString literal = piece.literal;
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
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("x") + name;
    return name;
}

QSet<QString> everything_in(const QString& folder)
{
    QSet<QString> paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(it.next());
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    fuzz::Input input(data, size);
    const QString text = QString::fromUtf8(input.until('\0'));
    QString error;
    if (const auto pieces = parse_command_template(text, &error)) {
        FUZZ_CHECK(template_text(*pieces) == text, text);
        const auto expanded = expand_command_template(text, QStringLiteral("/p"), &error);
        FUZZ_CHECK(expanded.has_value(), error);
    } else {
        FUZZ_CHECK(!error.isEmpty(), text);
    }

    const QByteArray folder_bytes = input.until('\0');
    const QByteArray name_bytes = input.until('\0');
    if (input.empty() && name_bytes.isEmpty())
        return 0;
    const QString base = fuzz::scratch_folder(QStringLiteral("run"));
    QString folder = base + QStringLiteral("/files");
    for (const QByteArray& part : folder_bytes.split('/'))
        if (!part.isEmpty())
            folder += QLatin1Char('/') + component(part);
    const QString file = folder + QLatin1Char('/') + component(name_bytes);
    if (!QDir().mkpath(folder))
        return 0;  // too long a path for the file system
    QFile touch(file);
    if (!touch.open(QIODevice::WriteOnly))
        return 0;
    touch.close();

    const QString out = base + QStringLiteral("/arguments");
    static const QStringList commands = {
        QStringLiteral("printf '%s\\0' {filename} > ") + out,
        QStringLiteral("printf '%s\\0' \"{filename}\" > ") + out,
        QStringLiteral("printf '%s\\0' '{filename}' > ") + out,
        QStringLiteral("sh -c \"printf '%s\\0' {filename}\" > ") + out,
        QStringLiteral("eval \"printf '%s\\0' {filename}\" > ") + out,
        QStringLiteral("bash -c 'printf \"%s\\0\" \"$1\"' _ {filename} > ") + out,
    };
    const unsigned choice = input.below(unsigned(commands.size()));
    const QString command = commands[choice];
    const auto pieces = parse_command_template(command);
    FUZZ_CHECK(pieces.has_value(), command);

    const QString run_folder = base + QStringLiteral("/private");
    QDir().mkpath(run_folder);
    const RunPaths paths = run_paths(run_folder, folder, file);
    const auto script = linux_run_script(paths, *pieces, &error);
    FUZZ_CHECK(script.has_value(), error + QStringLiteral(" for ") + file);
    for (const RunLink& link : paths.links) {
        QDir().mkpath(QFileInfo(link.link).absolutePath());
        FUZZ_CHECK(QFile::link(link.target, link.link), link.link);
    }
    const QString script_path = run_folder + QStringLiteral("/process_1.sh");
    QFile script_file(script_path);
    FUZZ_CHECK(script_file.open(QIODevice::WriteOnly) && script_file.write(*script) == script->size(), script_path);
    script_file.close();

    const QSet<QString> before = everything_in(base);
    QProcess bash;
    bash.setStandardInputFile(QProcess::nullDevice());
    bash.setStandardOutputFile(QProcess::nullDevice());
    bash.start(QStringLiteral("/bin/bash"), {script_path});
    FUZZ_CHECK(bash.waitForFinished(10000), QString::fromUtf8(*script));

    QFile printed(out);
    FUZZ_CHECK(printed.open(QIODevice::ReadOnly), QString::fromUtf8(*script));
    const QByteArray arguments = printed.readAll();
    // The path goes in unchanged, without quotes of its own, so a template that leaves
    // {filename} unquoted (all but the second and third) splits it at blanks like any shell
    // word, and bash -c '...' _ {filename} prints only the first of those words. Blanks alone
    // run nothing and, since a word that begins with "-" takes an alias, pass no option.
    QByteArray expected;
    if (choice == 1 || choice == 2) {
        expected = paths.file.toUtf8() + '\0';
    } else {
        const QStringList words = paths.file.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            FUZZ_CHECK(!word.startsWith(QLatin1Char('-')), paths.file);
            expected += word.toUtf8() + '\0';
            if (choice == 5)
                break;
        }
    }
    FUZZ_CHECK(arguments == expected,
               QStringLiteral("script:\n%1\nprinted: %2").arg(QString::fromUtf8(*script), QString::fromUtf8(arguments.toHex(' '))));
    FUZZ_CHECK(QFileInfo(paths.file).canonicalFilePath() == QFileInfo(file).canonicalFilePath(), paths.file);
    QFile exit_code(paths.output);
    FUZZ_CHECK(exit_code.open(QIODevice::ReadOnly) && exit_code.readAll() == "0\n", QString::fromUtf8(*script));

    QSet<QString> after = everything_in(base);
    after.remove(out);
    after.remove(paths.output);
    FUZZ_CHECK(after == before, QStringList((after - before).values()).join('\n'));
    return 0;
}
