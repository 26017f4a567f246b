// The JSON reader under every JSON file and value: parse_json, parse_json_object_members and
// the command history kept in the settings.
// Checks: no crash or stack overflow at any depth; what parses is written back to text that
// parses to the same value; the members of an object are those parse_json sees (each name once,
// first place, last value); a command history read and written reads back the same.
#include "fuzzsupport.h"
#include "jsontext.h"
#include "languagesettings.h"

using namespace tavri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<Json> value = parse_json(bytes);
    if (value) {
        const QByteArray written = write_json(*value);
        for (char c : written)
            FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, QString::fromUtf8(written));
        const std::optional<Json> again = parse_json(written);
        FUZZ_CHECK(again && *again == *value, QString::fromUtf8(written));
    }

    const auto members = parse_json_object_members(bytes);
    FUZZ_CHECK(members.has_value() == (value && value->is_object()), QString::fromUtf8(bytes));
    if (members) {
        FUZZ_CHECK(members->size() == value->size(), QString::fromUtf8(bytes));
        for (const auto& [name, member] : *members)
            FUZZ_CHECK(value->contains(name) && value->at(name) == member, QString::fromStdString(name));
    }

    const CommandHistory history = parse_command_history(QString::fromUtf8(bytes));
    const CommandHistory again = parse_command_history(command_history_text(history));
    FUZZ_CHECK(again == history, command_history_text(history));
    return 0;
}
