// The run script's paths for any folder and file name, checked against a model of what a shell
// leaves alone, with no shell: the twin of fuzz_commandtemplate, which runs every script by bash
// and so manages about a hundred inputs a second; this one covers the same path and template
// logic millions of times, and the other confirms the model on the real shell.
// Input: as fuzz_commandtemplate's (one corpus serves both).
// Checks: a template that parses is made of its pieces exactly; for any folder and file name (any
// bytes, quotes, $(), backticks, line breaks, a leading "-"), the Linux run script is eight lines;
// the command line is the template with {filename} replaced by a path of inert characters only
// (letters, digits, blanks, "_./+-,:@%=^" and anything beyond ASCII) in which no word or part
// begins with "-"; the folder and exit-code file stand as such a word or single-quoted; every
// alias is a link of one plain word inside the run's private folder; and followed through its
// links, the path names the file and the folder it was given.
#include "commandinput.h"
#include "runscript.h"

using namespace tavri;

namespace {

const QString RUN_FOLDER = QStringLiteral("/run/user/1000/tavri/run-1");

bool inert(QStringView text, bool blanks)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool letter = c.unicode() >= 0x80 || c.isLetterOrNumber() ||
                            QStringLiteral("_./+-,:@%=^").contains(c) || (blanks && c == QLatin1Char(' '));
        const bool starts_part = i == 0 || text[i - 1] == QLatin1Char('/') || text[i - 1] == QLatin1Char(' ');
        if (!letter || (c == QLatin1Char('-') && starts_part))
            return false;
    }
    return !text.isEmpty();
}

// The path a shell word stands for: the word itself when inert, or the text between single quotes
// (none inside); nothing otherwise.
std::optional<QString> word_value(const QString& word)
{
    if (inert(word, false))
        return word;
    if (word.size() >= 2 && word.startsWith(QLatin1Char('\'')) && word.endsWith(QLatin1Char('\'')) &&
        !word.sliced(1, word.size() - 2).contains(QLatin1Char('\'')))
        return word.sliced(1, word.size() - 2);
    return std::nullopt;
}

QString followed(QString path, const QList<RunLink>& links)
{
    for (int step = 0; step < 3; ++step) {
        bool moved = false;
        for (const RunLink& link : links) {
            if (path == link.link || path.startsWith(link.link + QLatin1Char('/'))) {
                path = link.target + path.sliced(link.link.size());
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const fuzz::CommandInput read = fuzz::read_command_input(input, QStringLiteral("/home/user/files"));
    fuzz::check_template_round_trip(read.template_text);
    if (!read.has_file)
        return 0;
    const QString out = QStringLiteral("/tmp/arguments");
    const QString command = fuzz::harmless_commands(out)[read.choice];
    const auto pieces = parse_command_template(command);
    FUZZ_CHECK(pieces.has_value(), command);

    const RunPaths paths = run_paths(RUN_FOLDER, read.folder, read.file);
    QString error;
    const auto script = linux_run_script(paths, *pieces, &error);
    FUZZ_CHECK(script.has_value(), error + QStringLiteral(" for ") + read.file);
    const QStringList lines = QString::fromUtf8(*script).split(QLatin1Char('\n'));
    const QString shown = QString::fromUtf8(*script);
    FUZZ_CHECK(lines.size() == 8, shown);

    FUZZ_CHECK(inert(paths.file, true), paths.file);
    FUZZ_CHECK(lines[3] == QString(command).replace(QStringLiteral("{filename}"), paths.file), shown);

    const QString cd = QStringLiteral("cd "), or_exit = QStringLiteral(" || exit 1");
    FUZZ_CHECK(lines[1].startsWith(cd) && lines[1].endsWith(or_exit), shown);
    const auto folder_word = word_value(lines[1].sliced(cd.size(), lines[1].size() - cd.size() - or_exit.size()));
    FUZZ_CHECK(folder_word && *folder_word == paths.folder, shown);
    const QString interrupted = QStringLiteral("echo \"Interrupted\" > ");
    FUZZ_CHECK(lines[2].startsWith(interrupted), shown);
    const auto output_word = word_value(lines[2].sliced(interrupted.size()));
    FUZZ_CHECK(output_word && *output_word == paths.output && inert(paths.output, false), shown);
    FUZZ_CHECK(lines[6] == QStringLiteral("echo $ec > ") + lines[2].sliced(interrupted.size()), shown);

    for (const RunLink& link : paths.links)
        FUZZ_CHECK(link.link.startsWith(RUN_FOLDER + QLatin1Char('/')) && inert(link.link, false), link.link);
    FUZZ_CHECK(followed(paths.file, paths.links) == read.file, paths.file);
    FUZZ_CHECK(followed(paths.folder, paths.links) == read.folder, paths.folder);
    return 0;
}
