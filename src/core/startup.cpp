/*
 * Loads style sheets, fills a configuration folder with what it lacks, and turns the command line
 * into files and lines to open. parse_command_line looks at the text alone; open_targets then
 * passes each file argument to resolve_argument, which consults the disk and uses clean_argument
 * to make paths absolute against a base folder. load_styles returns a table without storing it, so
 * style_text finds nothing until the shared table behind style() has been filled.
 */
#include "startup.h"

#include "defaults.h"
#include "fileops.h"
#include "paths.h"
#include "projectfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavri {

// Each sheet is named after its file, "dark.qss" giving "dark". In a folder "/s" the text
// url("./a.png") becomes url("/s/a.png"); only this double-quoted form is changed. A missing
// folder gives an empty table, files that cannot be opened are skipped silently, and the order of
// the entries is not fixed.
StyleTable load_styles(const QString& folder)
{
    StyleTable table;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString name = info.fileName();
        if (!info.isFile() || !name.endsWith(QLatin1String(".qss")))
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromLocal8Bit(file.readAll());
        // Qt looks for a sheet's images in the working folder; "./" names the sheet's own.
        text.replace(QLatin1String("url(\"./"), QLatin1String("url(\"") + dir.absolutePath() + QLatin1Char('/'));
        table.append({name.chopped(4), text});
    }
    return table;
}

// The table is created empty on the first call and returned by reference, so a change made through
// it is seen by later style_text calls.
StyleTable& style()
{
    static StyleTable table;
    return table;
}

// `found` may be null; it tells a sheet that is empty from a name that is not in the table. With
// duplicate names the first entry wins.
QString style_text(const QString& name, bool* found)
{
    for (const auto& [style_name, text] : style()) {
        if (style_name == name) {
            if (found)
                *found = true;
            return text;
        }
    }
    if (found)
        *found = false;
    return {};
}

// Returns nothing for a sheet made up of only white space and comments, and otherwise the whole
// text unchanged, comments included.
QString applied_style_sheet(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            continue;
        if (text.mid(i, 2) != QLatin1String("/*"))
            return text;
        const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
        if (end < 0)
            return text;
        i = end + 1;
    }
    return {};
}

// Does not look for an existing file; prepare_config_folder does that before it calls.
bool write_default_rule_file(const QString& config, const QString& file_name, QString* error)
{
    return write_file_atomically(rule_file_path(config, file_name),
                                 default_rule_text(file_name).toLocal8Bit(), error);
}

// A failure does not stop the rest: each one adds a message, and an empty list means that
// everything is in place.
QStringList prepare_config_folder(const QString& config)
{
    QStringList problems;
    for (const QString& path : {join_path(config, QStringLiteral("extensions")), rule_folder(config)}) {
        if (!QDir(path).exists() && !QDir().mkpath(path))
            problems.append(QStringLiteral("Cannot create the folder %1").arg(path));
    }
    for (const QString& name : DEFAULT_RULE_FILES()) {
        QString error;
        // The existence check comes first so that a rule file the user has edited is left as it
        // is.
        if (!QFileInfo::exists(rule_file_path(config, name))
            && !write_default_rule_file(config, name, &error))
            problems.append(error);
    }
    return problems;
}

// Quotes are removed only when no file has the name as given, because a file name may contain them
// on Unix. With the base "/home/u/src", "../b.txt" gives "/home/u/b.txt"; an absolute path ignores
// the base.
QString clean_argument(const QString& argument, const QString& base)
{
    QString path = to_slashes(argument);
    const QDir folder(base);
    if (!QFileInfo::exists(folder.absoluteFilePath(path)))
        path.remove(QLatin1Char('"'));
    // An empty argument stays empty rather than naming the folder itself.
    return path.isEmpty() ? path : QDir::cleanPath(folder.absoluteFilePath(path));
}

// Folders and missing paths are Ignored. The project test comes before the ending test, so a path
// that meets both is a Project.
ArgumentKind classify_argument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return ArgumentKind::Ignored;
    if (is_project_file(path))
        return ArgumentKind::Project;
    if (path.endsWith(QLatin1String(".hl")))
        return ArgumentKind::RuleFile;
    return ArgumentKind::File;
}

namespace {

// Qt's own options, which the application object takes out of the command line itself: with a
// value, and without one.
const QStringList QT_VALUE_OPTIONS = {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                                      "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                      "stylesheet", "session", "name", "title"};
const QStringList QT_FLAG_OPTIONS = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// "+120" → 120; anything that is not "+" and digits → 0. A number too large means the last line.
int line_option(const QString& argument)
{
    static const QRegularExpression form(QStringLiteral("^\\+([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(argument);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int line = match.captured(1).toInt(&ok);
    // "+0" gives 1, so a result of 0 is left to mean "not a line option".
    return ok ? qMax(line, 1) : std::numeric_limits<int>::max();
}

}  // namespace

CommandLine parse_command_line(const QStringList& arguments)
{
    CommandLine result;
    auto fail = [&result](const QString& error) {
        result.action = CommandLine::Action::Error;
        result.error = error;
        return result;
    };
    // Kept across options until a file name takes it; a second "+N" before that replaces the
    // first.
    int pending_line = 0;
    bool options_end = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" is too short to be an option and is taken as a file name.
        if (!options_end && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QLatin1String("--")) {
                options_end = true;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                result.action = CommandLine::Action::Help;
                return result;
            } else if (argument == QLatin1String("--version")) {
                result.action = CommandLine::Action::Version;
                return result;
            } else if (argument == QLatin1String("--no-extensions")) {
                result.no_extensions = true;
            } else {
                // Qt reads its options with one dash or two, and a value after "=" or as the next argument.
                const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
                if (QT_VALUE_OPTIONS.contains(name)) {
                    // The index moves on only when there is no "=", so that the value in the next
                    // argument is not taken for a file: "-style fusion" uses up two arguments,
                    // "-style=fusion" one.
                    if (!argument.contains(QLatin1Char('=')) && ++i >= arguments.size())
                        return fail(QStringLiteral("option '%1' needs a value").arg(argument));
                } else if (!QT_FLAG_OPTIONS.contains(name) || argument.contains(QLatin1Char('='))) {
                    // A flag given a value ends here too: "-sync" passes, "-sync=1" does not.
                    return fail(QStringLiteral("unknown option '%1'").arg(argument));
                }
            }
            continue;
        }
        if (!options_end && line_option(argument) > 0) {
            pending_line = line_option(argument);
            continue;
        }
        // The exchange sets the line back to 0, so it applies to this file only.
        result.files.append({argument, std::exchange(pending_line, 0)});
    }
    if (pending_line > 0)
        return fail(QStringLiteral("'+%1' is not followed by a file name").arg(pending_line));
    return result;
}

QString usage_line()
{
    return QStringLiteral("Usage: tavri [--no-extensions] [+LINE] [FILE[:LINE]]... [-- FILE...]");
}

QString help_text()
{
    return usage_line() + QStringLiteral(R"(
A small development environment. Opens each FILE in a tab of the running window, or starts one.

  +LINE              open the file that follows at line LINE
  FILE:LINE          open FILE at line LINE, unless a file named FILE:LINE exists
  FILE.tavriproject  open the project in that folder and show its settings
  --no-extensions    start without running any extension (they stay listed in
                     View > Extensions, to be switched on or off for the next start)
  --                 end of options: what follows is a file name, even "-name" or "+1"
  -h, --help         show this text and exit
  --version          show the version and exit

Qt's own options (such as -platform, -style, -display) are accepted as well.
)");
}

OpenTarget resolve_argument(const QString& argument, int line, const QString& base)
{
    const QString path = clean_argument(argument, base);
    // A line given with "+N" or a file that exists under the full name wins, so an existing
    // "a.txt:12" is opened itself.
    if (path.isEmpty() || line > 0 || QFileInfo::exists(path))
        return {path, line};
    // "name:120", as compilers and other tools write a place in a file.
    static const QRegularExpression form(QStringLiteral("^(.+):([0-9]+)$"));
    // The first group takes as much as it can, so "a:3:7" splits into "a:3" and 7.
    const QRegularExpressionMatch match = form.match(argument);
    if (!match.hasMatch())
        return {path, line};
    const QString shorter = clean_argument(match.captured(1), base);
    // When the shorter name does not exist either, the argument stays whole, its colon and number
    // being part of the name.
    if (shorter.isEmpty() || !QFileInfo::exists(shorter))
        return {path, line};
    bool ok = false;
    const int number = match.captured(2).toInt(&ok);
    return {shorter, ok ? qMax(number, 1) : std::numeric_limits<int>::max()};
}

// Help, version and error results open nothing, even if files were collected before them. Paths
// that do not exist are kept; only empty ones are dropped.
QList<OpenTarget> open_targets(const CommandLine& command_line, const QString& base)
{
    QList<OpenTarget> targets;
    if (command_line.action != CommandLine::Action::Start)
        return targets;
    for (const auto& [argument, line] : command_line.files) {
        const OpenTarget target = resolve_argument(argument, line, base);
        if (!target.path.isEmpty())
            targets.append(target);
    }
    return targets;
}

QString highlight_maker_title(const QString& path)
{
    return file_name_of(path) + QStringLiteral(" - Tavri highlight maker");
}

}  // namespace tavri
