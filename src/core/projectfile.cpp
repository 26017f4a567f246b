/*
 * Builds, writes and reads the project file, a JSON object kept in the project's folder. Writing
 * goes from a record through project_file_bytes to one atomic write. Reading goes the other way,
 * and each step that fails ends the read with its own reason. The member functions take a record
 * with missing or wrongly typed members, so a file edited by hand needs only a text "name" to
 * open.
 */
#include "projectfile.h"

#include "fileops.h"
#include "paths.h"

#include <QFile>

namespace tavri {

QString project_file_path(const QString& folder)
{
    return join_path(folder, PROJECT_FILE_NAME);
}

bool is_project_file(const QString& path)
{
    return path.endsWith(PROJECT_FILE_NAME);
}

QString project_folder_of(const QString& file)
{
    // Cuts by length without looking at the ending, so `file` must have passed is_project_file;
    // chopping more than the text holds is undefined.
    return file.chopped(PROJECT_FILE_NAME.size());
}

QString folder_name(const QString& folder)
{
    QString trimmed = folder;
    // Stops at one character, so "/" stays "/" and its name comes out empty.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return file_name_of(trimmed);
}

Json make_project_record(const QString& name, const QString& start_command, const QString& debug_command,
                         const QString& git)
{
    Json record = Json::object();
    record["name"] = to_json(name);
    record["start_command"] = to_json(start_command);
    record["debug_command"] = to_json(debug_command);
    record["git"] = to_json(git);
    return record;
}

Json new_project_record(const QString& folder, bool is_repository)
{
    return make_project_record(folder_name(folder), QString(), QString(),
                               is_repository ? QStringLiteral("true") : QStringLiteral("false"));
}

QByteArray project_file_bytes(const Json& record)
{
    return write_json(record);
}

bool write_project_file(const QString& folder, const Json& record, QString* error)
{
    return write_file_atomically(project_file_path(folder), project_file_bytes(record), error);
}

std::optional<Json> read_project_file(const QString& folder, QString* error)
{
    const QString path = project_file_path(folder);
    auto fail = [&](const QString& reason) -> std::optional<Json> {
        if (error)
            *error = QStringLiteral("Cannot open the project file %1: %2").arg(path, reason);
        return std::nullopt;
    };
    QString read_error;
    const std::optional<QByteArray> data = read_regular_file(path, MAX_OWN_FILE_SIZE, &read_error);
    if (!data)
        return fail(read_error);
    // Read as text in the system's encoding; what was written is plain ASCII either way.
    const std::optional<QString> text = decode_system_text(*data);
    if (!text)
        return fail(QStringLiteral("it holds bytes that are not valid in the system's text encoding"));
    QString parse_error;
    std::optional<Json> record = parse_json(text->toUtf8(), &parse_error);
    if (!record)
        return fail(QStringLiteral("it is not valid JSON (%1)").arg(parse_error));
    if (!record->is_object())
        return fail(QStringLiteral("it is not a JSON object"));
    // Only "name" is required; the commands and "git" may be missing, and project_member then
    // gives nothing for them.
    if (!project_member(*record, "name"))
        return fail(QStringLiteral("it has no text \"name\""));
    return record;
}

std::optional<QString> project_member(const Json& record, const char* key)
{
    if (!record.is_object())
        return std::nullopt;
    // The type is checked before get, which would throw on a number or a boolean.
    const auto member = record.find(key);
    if (member == record.end() || !member->is_string())
        return std::nullopt;
    return json_utf8_text(member->get<std::string>());
}

bool project_git_flag(const Json& record)
{
    // An empty optional never equals a text, so a missing "git" counts as false.
    return project_member(record, "git") == QStringLiteral("true");
}

QString project_git_text(const Json& record)
{
    return project_member(record, "git").value_or(QStringLiteral("false"));
}

}  // namespace tavri
