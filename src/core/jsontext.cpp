/*
 * Reads JSON text into nlohmann ordered values and writes such values back as ASCII text. Input is
 * first measured for nesting, then parsed whole or, for an object of many members, cut into names
 * and values that are parsed one by one. Writing runs through append_value, which calls itself for
 * nested arrays and objects and hands strings and numbers to their own helpers. The two parsers
 * report failure as an empty optional, with a reason when the caller passes `error`. The functions
 * share no state.
 */
#include "jsontext.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace tavri {

namespace {

// The deepest nesting of arrays and objects in `data`, strings skipped; stops counting past `limit`.
int nesting_depth(const QByteArray& data, int limit)
{
    // Only brackets outside strings count: {"a": [1, [2]]} gives 3, while a quoted "[[" gives 0. A
    // surplus closing bracket takes the count below zero, which does no harm because the parser
    // refuses such text afterwards.
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (in_string) {
            // The character after a backslash is stepped over, so an escaped quote does not end
            // the string early and expose the brackets behind it.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::optional<Json> parse_json(const QByteArray& data, QString* error)
{
    // Copying and writing a document recurse once per level: a bound keeps any accepted
    // document far from the end of the stack.
    if (nesting_depth(data, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) {
        if (error)
            *error = QStringLiteral("nested more than %1 levels deep").arg(MAX_JSON_DEPTH);
        return std::nullopt;
    }
    try {
        return Json::parse(data.constBegin(), data.constEnd());
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

namespace {

qsizetype skip_blanks(const QByteArray& data, qsizetype at)
{
    while (at < data.size() && (data[at] == ' ' || data[at] == '\t' || data[at] == '\n' || data[at] == '\r'))
        ++at;
    return at;
}

// The end of the string token that starts at the quote `at`: one past its closing quote.
qsizetype string_end(const QByteArray& data, qsizetype at)
{
    // In "a\"b", with its first quote at 0, the backslash at 2 steps over the quote at 3, and the
    // quote at 5 gives 6. Without a closing quote the result can lie past the end of the data, so
    // callers pass valid JSON only.
    for (++at; at < data.size(); ++at) {
        if (data[at] == '\\')
            ++at;
        else if (data[at] == '"')
            return at + 1;
    }
    return at;
}

// The end of the value that starts at `at` in valid JSON: the "," or "}" after it at its level.
qsizetype value_end(const QByteArray& data, qsizetype at)
{
    // Commas and braces of nested values lie at depth 1 or more and are passed over. In {"a": [1,
    // 2], "b": 3} a start at 6 ignores the comma at 8 and returns 12, the comma after the array.
    // Blanks before that mark stay in the range; the parser accepts them.
    int depth = 0;
    while (at < data.size()) {
        const char c = data[at];
        if (c == '"') {
            at = string_end(data, at);
            continue;
        }
        if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        else if ((c == ',' || c == '}') && depth == 0)
            return at;
        ++at;
    }
    return at;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, Json>>> parse_json_object_members(const QByteArray& data,
                                                                                  QString* error)
{
    auto fail = [error](const QString& reason) -> std::optional<std::vector<std::pair<std::string, Json>>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (nesting_depth(data, MAX_JSON_DEPTH) > MAX_JSON_DEPTH)
        return fail(QStringLiteral("nested more than %1 levels deep").arg(MAX_JSON_DEPTH));
    // The whole text is checked before it is cut up: the searches below rely on valid JSON, and
    // the later Json::parse calls have no handler around them. Only a refused text goes through
    // parse_json, to get its message.
    if (!Json::accept(data.constBegin(), data.constEnd())) {
        QString reason;
        parse_json(data, &reason);
        return fail(reason);
    }
    // A UTF-8 byte-order mark is skipped, as the whole parse skips it.
    qsizetype at = skip_blanks(data, data.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    if (at >= data.size() || data[at] != '{')
        return fail(QStringLiteral("not a JSON object"));
    std::vector<std::pair<std::string, Json>> members;
    std::unordered_map<std::string, size_t> places;
    at = skip_blanks(data, at + 1);
    while (at < data.size() && data[at] == '"') {
        const qsizetype name_end = string_end(data, at);
        std::string name = Json::parse(data.constData() + at, data.constData() + name_end).get<std::string>();
        // The inner call stops at the colon, the + 1 passes it, and the outer call stops at the
        // first character of the value.
        const qsizetype value_start = skip_blanks(data, skip_blanks(data, name_end) + 1);
        const qsizetype end = value_end(data, value_start);
        Json value = Json::parse(data.constData() + value_start, data.constData() + end);
        if (const auto place = places.find(name); place != places.end()) {
            members[place->second].second = std::move(value);
        } else {
            // The index is taken while size() is still the new member's place, and the name is
            // copied into the map before the next line moves it away.
            places.emplace(name, members.size());
            members.emplace_back(std::move(name), std::move(value));
        }
        // After the last member `end` is at the closing brace, which is not a quote, so the loop
        // ends. An empty object never enters it.
        at = skip_blanks(data, end < data.size() && data[end] == ',' ? end + 1 : end);
    }
    return members;
}

namespace {

void append_escaped(QByteArray& out, char16_t unit)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
    out.append(buffer);
}

void append_string(QByteArray& out, const QString& text)
{
    out.append('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            // UTF-16 units above ASCII (surrogate halves included) become escapes one by one.
            if (unit < 0x20 || unit > 0x7e && unit != 0x7f)
                append_escaped(out, unit);
            else
                out.append(static_cast<char>(unit));
        }
    }
    out.append('"');
}

void append_number(QByteArray& out, const Json& value)
{
    // Signed and unsigned whole numbers are written by the library; going through a double would
    // lose digits above 2^53.
    if (value.is_number_integer()) {
        out.append(QByteArray::fromStdString(value.dump()));
        return;
    }
    const double number = value.get<double>();
    if (std::isnan(number)) {
        out.append("NaN");
    } else if (std::isinf(number)) {
        out.append(number > 0 ? "Infinity" : "-Infinity");
    } else {
        QByteArray text = QByteArray::number(number, 'g', 17);
        // The shortest text that reads back as the same number, with a fraction part.
        for (int precision = 1; precision <= 17; ++precision) {
            const QByteArray candidate = QByteArray::number(number, 'g', precision);
            if (candidate.toDouble() == number) {
                text = candidate;
                break;
            }
        }
        // For 25.0, precision 1 gives 2e+01, which reads back as 20, and precision 2 gives 25, so
        // the text becomes 25.0. The added fraction keeps the value a floating number when it is
        // read again. 100.0 stays 1e+02, as an exponent does the same.
        if (!text.contains('.') && !text.contains('e') && !text.contains("inf"))
            text.append(".0");
        out.append(text);
    }
}

void append_value(QByteArray& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out.append('{');
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first)
                out.append(", ");
            first = false;
            append_string(out, json_utf8_text(name));
            out.append(": ");
            append_value(out, member);
        }
        out.append('}');
        break;
    }
    case Json::value_t::array: {
        out.append('[');
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out.append(", ");
            first = false;
            append_value(out, item);
        }
        out.append(']');
        break;
    }
    case Json::value_t::string:
        append_string(out, json_utf8_text(value.get<std::string>()));
        break;
    case Json::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
        out.append("null");
        break;
    default:
        append_number(out, value);
    }
}

}  // namespace

QString json_utf8_text(const std::string& utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QByteArray write_json(const Json& value)
{
    QByteArray out;
    append_value(out, value);
    return out;
}

QByteArray json_string(const QString& text)
{
    QByteArray out;
    append_string(out, text);
    return out;
}

Json to_json(const QString& text)
{
    return Json(text.toStdString());
}

QString json_text(const Json& value)
{
    if (value.is_string())
        return json_utf8_text(value.get<std::string>());
    return QString::fromUtf8(write_json(value));
}

std::optional<QStringList> json_text_list(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    // One item that is not a string refuses the whole list. An empty array gives an empty list,
    // which callers can tell from nothing.
    for (const Json& item : value) {
        if (!item.is_string())
            return std::nullopt;
        list.append(json_utf8_text(item.get<std::string>()));
    }
    return list;
}

}  // namespace tavri
