// Command templates and the run script they become.
// Input: template text, a NUL, a folder (may hold "/"), a NUL, a file name, a NUL, one byte
// choosing a harmless command.
// Checks: a template that parses is made of its pieces exactly; for any folder and file name (any
// bytes, quotes, $(), backticks, line breaks, a leading "-"), the Linux run script, run by bash
// with a command that prints its arguments, passes the file as exactly one argument that names
// the file (split only at blanks where the template leaves the placeholder unquoted), and
// creates nothing but its exit-code file and that output.
#include "commandinput.h"
#include "runscript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

using namespace tavri;

namespace {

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
    const QString base = fuzz::scratch_folder(QStringLiteral("run"));
    const fuzz::CommandInput read = fuzz::read_command_input(input, base + QStringLiteral("/files"));
    fuzz::check_template_round_trip(read.template_text);
    if (!read.has_file)
        return 0;
    const QString& folder = read.folder;
    const QString& file = read.file;
    QString error;
    if (!QDir().mkpath(folder))
        return 0;  // too long a path for the file system
    QFile touch(file);
    if (!touch.open(QIODevice::WriteOnly))
        return 0;
    touch.close();

    const QString out = base + QStringLiteral("/arguments");
    const unsigned choice = read.choice;
    const QString command = fuzz::harmless_commands(out)[choice];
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
    if (choice == fuzz::QUOTED_DOUBLE || choice == fuzz::QUOTED_SINGLE) {
        expected = paths.file.toUtf8() + '\0';
    } else {
        const QStringList words = paths.file.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            FUZZ_CHECK(!word.startsWith(QLatin1Char('-')), paths.file);
            expected += word.toUtf8() + '\0';
            if (choice == fuzz::FIRST_WORD_ONLY)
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
