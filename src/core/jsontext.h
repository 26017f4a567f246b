#pragma once
// JSON that keeps the order of object members, written compactly as plain ASCII:
// ", " between items, ": " after names, every non-ASCII character as a \u escape.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavri {

using Json = nlohmann::ordered_json;

// Deeper arrays and objects than this are refused: no file of ours needs more than a few levels.
constexpr int MAX_JSON_DEPTH = 256;

// The parsed document, or nothing (with a reason in `error`) when `data` is not valid JSON or is
// nested more than MAX_JSON_DEPTH levels deep.
std::optional<Json> parse_json(const QByteArray& data, QString* error = nullptr);
// The members of `data`, a JSON object, in file order (a repeated name keeps its first place and
// its last value), or nothing (with a reason) when `data` is not valid JSON, not an object or
// nested too deeply. Each value is parsed on its own: parsing a whole object of many members at
// once costs time with the square of their number.
std::optional<std::vector<std::pair<std::string, Json>>> parse_json_object_members(const QByteArray& data,
                                                                                  QString* error = nullptr);
// The compact ASCII text of `value`.
QByteArray write_json(const Json& value);
// The text of a JSON string or name (UTF-8). A U+FEFF at its start stays: Qt's own UTF-8 reading
// takes it for a byte order mark and drops it.
QString json_utf8_text(const std::string& utf8);
// A JSON string value of `text`, quoted and escaped as write_json does.
QByteArray json_string(const QString& text);

Json to_json(const QString& text);
// The text of a JSON string, or of a scalar's JSON form for other values.
QString json_text(const Json& value);
// The texts of a JSON array of strings; nothing for anything else (an array holding a non-string too).
std::optional<QStringList> json_text_list(const Json& value);

}  // namespace tavri
