/*
 * Keeps the languages in an ordered list and moves that list between memory and its JSON file.
 * Loading decodes the file, splits it into members, turns each into a record and then adds the
 * built-in languages that are absent; writing joins the records into one text again. Names stay
 * unique, since repeated members are merged while parsing and set replaces an existing record.
 * Order matters, because the last entry that claims a file extension wins. Pointers returned by
 * the lookups point into the list and hold only until it changes.
 */
#include "languageregistry.h"

#include "defaults.h"

#include "fileops.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavri {

namespace {

LanguageRecord builtin(const QString& config, const char* rule_file, QStringList formats,
                       const char* start, const char* debug)
{
    LanguageRecord record;
    record.highlight = rule_file_path(config, QLatin1String(rule_file));
    record.file_formats = std::move(formats);
    record.start_command = QString::fromUtf8(start);
    record.debug_command = QString::fromUtf8(debug);
    return record;
}

}  // namespace

QList<LanguageEntry> LanguageRegistry::builtin_entries(const QString& config)
{
    // The quotes around {filename} keep a path with blanks together as one argument of the
    // command.
    return {
        {QStringLiteral("Python"), builtin(config, "python.hl", {"py", "pyw", "pyi"},
                                           R"(python "{filename}")", R"(python -m pdb "{filename}")")},
        {QStringLiteral("Html"), builtin(config, "html.hl", {"htm", "html"}, R"(start "" "{filename}")", "")},
        {QStringLiteral("JSON"), builtin(config, "json.hl", {"json"}, "", "")},
        {QStringLiteral("PHP"), builtin(config, "php.hl", {"php"}, R"(php "{filename}")", "")},
    };
}

std::optional<LanguageRecord> record_from_json(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    static const char* const text_keys[] = {"highlight", "start_command", "debug_command"};
    // A const Json must not be indexed with an absent key, so contains has to come before
    // value[key].
    for (const char* key : text_keys)
        if (!value.contains(key) || !value[key].is_string())
            return std::nullopt;
    if (!value.contains("file_formats"))
        return std::nullopt;
    const auto formats = json_text_list(value["file_formats"]);
    if (!formats)
        return std::nullopt;
    LanguageRecord record;
    record.highlight = json_text(value["highlight"]);
    record.file_formats = *formats;
    record.start_command = json_text(value["start_command"]);
    record.debug_command = json_text(value["debug_command"]);
    for (const auto& [key, member] : value.items())
        if (key != "highlight" && key != "file_formats" && key != "start_command" && key != "debug_command")
            record.extra[key] = member;
    return record;
}

Json record_to_json(const LanguageRecord& record)
{
    // The ordered object keeps the order of insertion, so these assignments fix the order in the
    // file. Members of `extra` read by record_from_json cannot replace the four keys, as it leaves
    // those out.
    Json value = Json::object();
    value["highlight"] = to_json(record.highlight);
    Json formats = Json::array();
    for (const QString& format : record.file_formats)
        formats.push_back(to_json(format));
    value["file_formats"] = formats;
    value["start_command"] = to_json(record.start_command);
    value["debug_command"] = to_json(record.debug_command);
    for (const auto& [key, member] : record.extra.items())
        value[key] = member;
    return value;
}

RegistryLoadReport LanguageRegistry::load(const QString& path, const QString& config)
{
    RegistryLoadReport report;
    // Both are reset first, so a second load neither doubles the entries nor keeps an earlier
    // refusal.
    entries_.clear();
    file_refused = false;
    const QList<LanguageEntry> builtins = builtin_entries(config);
    // A failed write only adds a problem to the report; the entries in memory stay in use.
    auto write_reporting = [&] {
        QString error;
        if (write(path, &error))
            ++report.rewrites;
        else
            report.problems.append(error);
    };

    QFile file(path);
    if (!file.exists()) {
        entries_ = builtins;
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().exists(folder) && !QDir().mkdir(folder))
            report.problems.append(QStringLiteral("Cannot create the folder %1").arg(folder));
        write_reporting();
        return report;
    }

    auto unusable = [&](const QString& why) {
        // Assigning the whole list also drops the records appended before a faulty one was met.
        // The flag set below makes write_languages set the file aside before it writes.
        entries_ = builtins;
        report.file_usable = false;
        file_refused = true;
        report.problems.append(QStringLiteral("The language list %1 %2. Tavri uses its built-in "
                                              "languages and leaves the file unchanged.")
                                   .arg(path, why));
        return report;
    };
    QString read_error;
    const std::optional<QByteArray> data = read_regular_file(path, MAX_OWN_FILE_SIZE, &read_error);
    if (!data)
        return unusable(QStringLiteral("cannot be read (%1)").arg(read_error));
    // The file is text in the system's encoding; the JSON reader takes UTF-8. Bytes that are not
    // valid text would come back as replacement characters at the next rewrite.
    const std::optional<QString> text = decode_system_text(*data);
    if (!text)
        return unusable(QStringLiteral("cannot be read (it holds bytes that are not valid in the system's text encoding)"));
    QString parse_error;
    const auto members = parse_json_object_members(text->toUtf8(), &parse_error);
    if (!members)
        return unusable(QStringLiteral("is not a JSON object of language records"));
    // One faulty record refuses the whole file. Were it skipped instead, the next write would drop
    // it from the file without a trace.
    for (const auto& [name, value] : *members) {
        const auto record = record_from_json(value);
        if (!record)
            return unusable(QStringLiteral("holds a record \"%1\" that lacks keys")
                                .arg(json_utf8_text(name)));
        entries_.append({json_utf8_text(name), *record});
    }
    // Absent built-ins go behind the file's own records. A file without JSON and PHP is written
    // twice, first with JSON added, then with both; a file holding all four is not written. A
    // built-in the user removed thus comes back at the next load.
    for (const LanguageEntry& entry : builtins) {
        if (contains(entry.name))
            continue;
        entries_.append(entry);
        write_reporting();
    }
    return report;
}

QByteArray LanguageRegistry::to_json_text() const
{
    // Written member by member: an ordered JSON object looks each name up from its start, so
    // building one would cost time with the square of the number of records.
    QByteArray text = "{";
    for (const LanguageEntry& entry : entries_) {
        if (text.size() > 1)
            text += ", ";
        text += json_string(entry.name) + ": " + write_json(record_to_json(entry.record));
    }
    return text + '}';
}

bool LanguageRegistry::write(const QString& path, QString* error) const
{
    return write_file_atomically(path, to_json_text(), error);
}

QStringList LanguageRegistry::names() const
{
    QStringList names;
    for (const LanguageEntry& entry : entries_)
        names.append(entry.name);
    return names;
}

bool LanguageRegistry::contains(const QString& name) const
{
    return find(name) != nullptr;
}

const LanguageRecord* LanguageRegistry::find(const QString& name) const
{
    for (const LanguageEntry& entry : entries_)
        if (entry.name == name)
            return &entry.record;
    return nullptr;
}

void LanguageRegistry::set(const QString& name, const LanguageRecord& record)
{
    // A replaced record keeps its place and so its rank in lookup_by_file. A new one goes last and
    // wins over earlier entries with the same extension.
    for (LanguageEntry& entry : entries_) {
        if (entry.name == name) {
            entry.record = record;
            return;
        }
    }
    entries_.append({name, record});
}

void LanguageRegistry::remove(const QString& name)
{
    entries_.removeIf([&](const LanguageEntry& entry) { return entry.name == name; });
}

void LanguageRegistry::reset_to_builtins(const QString& config)
{
    // Only the list in memory changes: the file keeps its contents until the next write, and
    // file_refused keeps its value.
    entries_ = builtin_entries(config);
}

const LanguageEntry* LanguageRegistry::lookup_by_file(const QString& path) const
{
    const QString extension = file_extension(path);
    const LanguageEntry* match = nullptr;
    // The walk goes on after a match: when Python and an entry added later both hold "py", the
    // later one is returned. Without a match the result is null.
    for (const LanguageEntry& entry : entries_)
        if (entry.record.file_formats.contains(extension))
            match = &entry;
    return match;
}

LanguageRegistry& language_list()
{
    // Made at the first call and kept until the program ends; it holds no entries until load or
    // another member fills it.
    static LanguageRegistry registry;
    return registry;
}

}  // namespace tavri
