/*
 * Supplies what editing the language list needs: splitting and comparing the edited values,
 * storing the command history as JSON, choosing a rule file's name, and writing rule files and the
 * list. A new language's name is first made fit for a file name, then checked against the paths
 * other entries use. Rule files are written through one helper that sets a differing old file
 * aside first, so a user's changes are not overwritten. Functions that write return false or a
 * list of problems instead of throwing.
 */
#include "languagesettings.h"
#include "paths.h"

#include "defaults.h"
#include "fileops.h"
#include "jsontext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace tavri {

const QString STARTER_RULE = QStringLiteral(R"([A-Za-z0-9]+ = {"foreground": [127, 127, 127]};)");

namespace {

// Rule files are small; anything larger is not compared, only set aside.
constexpr qint64 comparable_size = 4 * 1024 * 1024;

// Whether the regular file at `path` holds exactly `bytes`.
bool holds_exactly(const QString& path, const QByteArray& bytes)
{
    // The size is compared first, so most differing files are never read. A link counts as
    // different even when its target holds the same bytes, and is therefore set aside.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() != bytes.size() || info.size() > comparable_size)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// Sets aside whatever is at `path` unless it already holds `bytes`, then writes `bytes` there.
bool replace_keeping_old(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: a folder has that name").arg(path);
        return false;
    }
    // exists() follows a link and is false when its target is gone, so isSymLink() is asked as
    // well. If setting aside fails, nothing is written and the old file stays.
    if ((info.exists() || info.isSymLink()) && !holds_exactly(path, bytes) && !set_aside(path, nullptr, error))
        return false;
    return write_file_atomically(path, bytes, error);
}

std::optional<QStringList> text_list(const Json& object, const char* key)
{
    return object.contains(key) ? json_text_list(object[key]) : std::nullopt;
}

Json json_list(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(to_json(text));
    return list;
}

bool is_device_name(const QString& stem)
{
    // The pattern is lower case and so must the stem be; starter_rule_file_name lowers it first.
    // "com1" matches, "com10" does not.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"));
    return device.match(stem).hasMatch();
}

}  // namespace

bool same_record(const LanguageRecord& a, const LanguageRecord& b)
{
    // Unlike operator==, this leaves out `extra`: records that differ only in additional members
    // count as the same.
    return a.highlight == b.highlight && a.file_formats == b.file_formats && a.start_command == b.start_command
           && a.debug_command == b.debug_command;
}

QStringList split_formats(const QString& text)
{
    static const QRegularExpression white_space(QStringLiteral("\\s+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    return text.split(white_space, Qt::SkipEmptyParts);
}

QString executable_template(const QString& executable)
{
    return QLatin1Char('"') + executable + QStringLiteral("\" \"{filename}\"");
}

CommandHistory parse_command_history(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto document = parse_json(text.toUtf8());
    if (!document || !document->is_object())
        return {};
    // Both lists must be present and hold only strings; otherwise the whole history comes back
    // empty, not half of it.
    const auto start = text_list(*document, "start_command");
    const auto debug = text_list(*document, "debug_command");
    if (!start || !debug)
        return {};
    return {*start, *debug};
}

QString command_history_text(const CommandHistory& history)
{
    Json object = Json::object();
    object["start_command"] = json_list(history.start_command);
    object["debug_command"] = json_list(history.debug_command);
    return QString::fromUtf8(write_json(object));
}

QStringList distinct_texts(const QStringList& texts)
{
    QStringList distinct;
    for (const QString& text : texts)
        if (!distinct.contains(text))
            distinct.append(text);
    return distinct;
}

QString starter_rule_file_name(const QString& name)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString stem = name.toLower();
    for (QChar& c : stem)
        if (refused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    // Repeated until no pair of dots is left: "a...b" becomes "a_.b". Each pass shortens the text,
    // so the loop ends.
    while (stem.contains(QLatin1String("..")))
        stem.replace(QLatin1String(".."), QLatin1String("_"));
    // A leading dot hides the file; Windows drops trailing dots and blanks.
    while (!stem.isEmpty() && (stem.front() == QLatin1Char('.') || stem.front().isSpace()))
        stem.remove(0, 1);
    while (!stem.isEmpty() && (stem.back() == QLatin1Char('.') || stem.back().isSpace()))
        stem.chop(1);
    // File names hold at most 255 bytes; keep well below that in UTF-8.
    if (stem.size() > 80) {
        // 80 UTF-16 units take at most 240 bytes in UTF-8, which leaves room for a prefix, a
        // number and the ending. A cut between the halves of a surrogate pair would leave an
        // invalid character, so the first half goes too.
        stem.truncate(80);
        if (stem.back().isHighSurrogate())
            stem.chop(1);
    }
    if (stem.isEmpty())
        stem = QStringLiteral("language");
    // Windows reserves device names whatever ending follows, so only the part before the first dot
    // is tested: "con.x" becomes "_con.x".
    if (is_device_name(stem.section(QLatin1Char('.'), 0, 0)))
        stem.prepend(QLatin1Char('_'));
    return stem + QStringLiteral(".hl");
}

QString starter_rule_path(const QString& config, const QString& name, const LanguageRegistry& registry)
{
    const QString folder = rule_folder(config);
    const QString file_name = starter_rule_file_name(name);
    auto used_by_another = [&](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        // The language's own entry is passed over, so asking again for the same name can give the
        // path it already uses.
        for (const LanguageEntry& entry : registry.entries())
            if (entry.name != name && !entry.record.highlight.isEmpty()
                && QDir::cleanPath(entry.record.highlight) == clean)
                return true;
        return false;
    };
    QString path = join_path(folder, file_name);
    // chopped(3) takes off ".hl": when another language uses "c.hl", "c-2.hl" is tried, then
    // "c-3.hl". Only the registry is asked; a file already on disk is left to
    // write_starter_rule_file.
    for (int n = 2; used_by_another(path); ++n)
        path = join_path(folder, file_name.chopped(3) + QStringLiteral("-%1.hl").arg(n));
    return path;
}

bool write_starter_rule_file(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    return replace_keeping_old(path, STARTER_RULE.toLocal8Bit(), error);
}

bool write_languages(const LanguageRegistry& contents, LanguageRegistry& loaded, const QString& path, QString* error)
{
    if (loaded.file_refused) {
        if (!set_aside(path, nullptr, error))
            return false;
        // Cleared before the write, whatever its outcome: the refused file is already kept, and a
        // second try must not set aside what is there by then.
        loaded.file_refused = false;
    }
    return contents.write(path, error);
}

QStringList reset_rule_files(const QString& config)
{
    QStringList problems;
    const QString folder = rule_folder(config);
    if (!QDir().mkpath(folder))
        return {QStringLiteral("Cannot create the folder %1").arg(folder)};
    // A failure does not stop the loop, so the other files are still reset. Rule files under other
    // names are not touched.
    for (const QString& name : DEFAULT_RULE_FILES()) {
        QString error;
        if (!replace_keeping_old(join_path(folder, name), default_rule_text(name).toLocal8Bit(), &error))
            problems.append(error);
    }
    return problems;
}

}  // namespace tavri
