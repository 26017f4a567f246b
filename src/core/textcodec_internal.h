#pragma once
// Shared by the text codec's parts: a codec's row (which converter serves the name, in what shape,
// and how the converter differs from Python's codec of that name) and the way through a row.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace tavri::textcodec {

enum class Lib { Icu, Iconv };

enum class Shape {
    Stream,  // the converter reads and writes the whole buffer at once (stateful codecs need that)
    Table,   // single-byte: a 256-entry table read once from the converter, then patched
    Bom,     // a Unicode form whose leading byte-order mark picks the byte order
};

// Text the converter writes that needs mending afterwards.
enum class Quirk {
    None,
    KrHeader,  // the ISO-2022-KR designation goes right before the first shift-out, not at the start
    HzModes,   // no switch to ASCII at the start; a switch back to ASCII at the end
    JpSets,    // ISO-2022-JP: every character in the first character set that has it, as Python does
};

// An escape sequence the converter writes and reads in one form and the codec in another.
struct EscapeForm {
    const char* converter;
    const char* codec;
};

constexpr char32_t NO_CHAR = 0xFFFFFFFF;

struct Range {
    char32_t first, last;
};
// The Unicode tag characters, which glibc's converters drop without a word where Python refuses them.
constexpr Range TAGS{0xE0000, 0xE007F};
// Code points from .. from+count-1 stand for to .. to+count-1.
struct Run {
    char32_t from, to, count;
};
// `ch` is NO_CHAR when the byte means nothing.
struct BytePatch {
    unsigned char byte;
    char32_t ch;
};

struct Codec {
    const char* name;
    Lib lib;
    const char* converter;
    Shape shape = Shape::Stream;
    std::vector<BytePatch> patches = {};  // Table: bytes that mean something else than in the converter
    const char* escapes = nullptr;        // ISO 2022: the escape sequences allowed, space separated
    const char* sets = nullptr;           // ISO-2022-JP-2: the multi-byte sets in the order Python tries them
    std::vector<EscapeForm> forms = {};
    Quirk quirk = Quirk::None;
    // characters the codec has no bytes for, though the converter has; and an ISO 2022 codec's own ESC
    // (ISO-2022-KR's shift-out and shift-in too), which Python writes as it is and cannot read back
    std::vector<Range> refused = {};
    std::vector<Run> read_as = {};     // the converter's character -> the codec's, when reading
    std::vector<Run> written_as = {};  // the codec's character -> the converter's, when writing
};

// A row's differences from its converter, found by comparing the converter with Python's codec
// (textcodec_differences.cpp is generated; see the script named there).
struct Differences {
    const char* name;
    std::vector<BytePatch> patches = {};
    std::vector<Range> refused = {};
    std::vector<Run> read_as = {};
    std::vector<Run> written_as = {};
};
const std::vector<Differences>& differences();

// Every row, each with its differences.
const std::vector<Codec>& codecs();
const Codec* find_codec(const QString& name);

// What a converter gives back: the result, or the first character it could not write.
struct Converted {
    bool ok = false;
    char32_t bad = NO_CHAR;
};

// The character at `i` (a whole surrogate pair), or NO_CHAR past the end.
char32_t char_at(QStringView text, qsizetype i);
void append_char(QString& text, char32_t ch);

// `bytes` read and `text` written the codec's way: through its converter, with its differences.
std::optional<QString> decode_with(const Codec& codec, QByteArrayView bytes);
Converted encode_with(const Codec& codec, QStringView text, QByteArray& out);

}  // namespace tavri::textcodec
