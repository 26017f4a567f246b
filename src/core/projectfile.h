#pragma once
// The project file ".tavriproject": a one-line ASCII JSON object with "name", "start_command",
// "debug_command" and "git" (the text "true" or "false").
#include "jsontext.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tavri {

inline const QString PROJECT_FILE_NAME = QStringLiteral(".tavriproject");

// The project file of `folder`; a trailing "/" of the folder is not doubled.
QString project_file_path(const QString& folder);
// Whether `path` names a project file: it ends in PROJECT_FILE_NAME.
bool is_project_file(const QString& path);
// The project folder that project file `file` names: `file` less PROJECT_FILE_NAME, so with its
// trailing "/" ("/a/p/" for "/a/p/.tavriproject").
QString project_folder_of(const QString& file);
// The folder's last path component; a trailing "/" is ignored, so "/a/b/" gives "b".
QString folder_name(const QString& folder);

// A record with the four members in file order.
Json make_project_record(const QString& name, const QString& start_command, const QString& debug_command,
                         const QString& git);
// The record New Project writes: the folder's name, empty templates, "git" as given.
Json new_project_record(const QString& folder, bool is_repository);
// The bytes of the file: compact, ", " and ": ", non-ASCII as \u escapes, no line end.
QByteArray project_file_bytes(const Json& record);

// Writes the record as `folder`'s project file, replacing it whole; false with a reason
// naming the file when it cannot.
bool write_project_file(const QString& folder, const Json& record, QString* error = nullptr);
// The record of `folder`'s project file. Nothing, with a reason naming the file, when it cannot
// be read or parsed, is no JSON object or has no text "name".
std::optional<Json> read_project_file(const QString& folder, QString* error = nullptr);

// The text of a text member; nothing when the member is missing or not text.
std::optional<QString> project_member(const Json& record, const char* key);
// Only the text "true" under "git" counts; a JSON boolean does not.
bool project_git_flag(const Json& record);
// The "git" text to write back: the record's text, "false" when it has none.
QString project_git_text(const Json& record);

}  // namespace tavri
