#include "textcodec_iso2022.h"

#include "textcodec_converters.h"

#include <QByteArrayList>
#include <QHash>
#include <optional>
#include <algorithm>

namespace tavri::textcodec {

namespace {

// The escape sequence whose ESC is at `i`: its intermediate bytes and final byte, without the ESC.
QByteArrayView escape_at(QByteArrayView bytes, qsizetype i)
{
    qsizetype end = i + 1;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2f)
        ++end;
    return bytes.sliced(i + 1, std::min(end + 1, bytes.size()) - (i + 1));
}

// "~~", "~{" and a line-continuing "~" + line feed belong to ASCII mode and "~}" to GB mode; ICU
// reads more than that.
bool hz_tildes_valid(QByteArrayView bytes)
{
    bool gb = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '~') {
            i += gb ? 1 : 0;  // GB mode reads two bytes at a time
            continue;
        }
        const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (gb ? next != '}' : next != '~' && next != '\n' && next != '{')
            return false;
        gb = next == '{';
        ++i;
    }
    return true;
}

}  // namespace

// Whether every escape sequence in `bytes` is one the codec allows.
bool escapes_allowed(const Codec& codec, QByteArrayView bytes)
{
    if (!codec.escapes)
        return true;
    const QByteArrayList allowed = QByteArray(codec.escapes).split(' ');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b')
            continue;
        const QByteArrayView sequence = escape_at(bytes, i);
        if (!allowed.contains(sequence.toByteArray()))
            return false;
        i += sequence.size();
    }
    return true;
}

bool read_escapes_valid(const Codec& codec, QByteArrayView bytes)
{
    return codec.quirk == Quirk::HzModes ? hz_tildes_valid(bytes) : escapes_allowed(codec, bytes);
}

namespace {

void mend_kr_header(QByteArray& bytes)
{
    static const QByteArray header("\x1b$)C");
    if (!bytes.startsWith(header))
        return;
    bytes.remove(0, header.size());
    const qsizetype shift_out = bytes.indexOf('\x0e');
    if (shift_out >= 0)
        bytes.insert(shift_out, header);
}

// ICU's HZ writer starts in no mode, so it may switch to ASCII where ASCII is already in force
// ("~~~}a" for "~a"), and it writes "~" as "~~" without leaving GB mode, which HZ allows only in
// ASCII mode; nor does it leave GB mode at the end. The units it wrote are written again with a
// switch only where the mode changes, as Python writes them, so that a file read and saved comes
// back unchanged.
void mend_hz_modes(QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 4);
    bool written_gb = false, gb = false;  // the mode of `out` and the mode ICU is in
    auto switch_to = [&](bool to_gb) {
        if (written_gb != to_gb)
            out.append(to_gb ? "~{" : "~}");
        written_gb = to_gb;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (bytes[i] == '~' && (next == '{' || next == '}')) {
            gb = next == '{';
            ++i;
        } else if (bytes[i] == '~' || !gb) {
            switch_to(false);
            const qsizetype length = bytes[i] == '~' && i + 1 < bytes.size() ? 2 : 1;  // "~~" or "~" + line feed
            out.append(bytes.sliced(i, length));
            i += length - 1;
        } else {
            switch_to(true);
            out.append(bytes.sliced(i, std::min<qsizetype>(2, bytes.size() - i)));
            ++i;
        }
    }
    switch_to(false);
    bytes = out;
}

// Whether JIS X 0213 plane 1 and JIS X 0208 hold the same character at row and cell c1, c2.
bool jis0208_same(unsigned char c1, unsigned char c2)
{
    static const std::vector<bool> same = [] {
        std::vector<bool> table(94 * 94);
        for (int row = 0; row < 94; ++row)
            for (int cell = 0; cell < 94; ++cell) {
                const char euc[2] = {char(0xA1 + row), char(0xA1 + cell)};
                const auto in_0208 = iconv_decode("EUC-JP", QByteArrayView(euc, 2));
                const auto in_0213 = iconv_decode("EUC-JISX0213", QByteArrayView(euc, 2));
                table[row * 94 + cell] = in_0208 && in_0213 && *in_0208 == *in_0213;
            }
        return table;
    }();
    return same[(c1 - 0x21) * 94 + (c2 - 0x21)];
}

// One character as written: the set designated for it (G0, or G2 for a single shift) and its bytes.
struct Unit {
    QByteArray set;
    QByteArray bytes;
};

// A character set of ISO 2022 as an EUC or 8-bit converter reads and writes it.
struct SetConverter {
    const char* set;
    const char* converter;
    const char* prefix;
};
constexpr SetConverter SET_CONVERTERS[] = {{"$B", "EUC-JP", ""},      {"$(D", "EUC-JP", "\x8f"},
                                           {"$(C", "EUC-KR", ""},     {"$A", "EUC-CN", ""},
                                           {".A", "ISO-8859-1", ""}, {".F", "ISO-8859-7", ""}};

const SetConverter* set_converter(const QByteArray& set)
{
    for (const SetConverter& known : SET_CONVERTERS)
        if (set == known.set)
            return &known;
    return nullptr;
}

std::optional<QString> unit_char(const SetConverter& set, const QByteArray& bytes)
{
    QByteArray high = set.prefix;
    for (char byte : bytes)
        high.append(char(byte | 0x80));
    return iconv_decode(set.converter, high);
}

// The bytes of `ch` in the set, or nothing when the set does not hold it.
QByteArray code_in_set(const SetConverter& set, const QString& ch)
{
    QByteArray high;
    if (!iconv_encode(set.converter, ch, high).ok || !high.startsWith(set.prefix))
        return {};
    QByteArray code = high.sliced(qstrlen(set.prefix));
    const bool fits = code.size() == (set.set[0] == '$' ? 2 : 1) &&
                      std::all_of(code.begin(), code.end(), [](char b) { return (unsigned char)b >= 0xA1; });
    for (char& byte : code)
        byte = char(byte & 0x7f);
    // glibc reads JIS X 0212's 0x2237 as U+FF5E, Python's codecs as "~", which they write in ASCII;
    // Python writes U+FF5E in the next set that holds it.
    if (qstrcmp(set.set, "$(D") == 0 && code == "\x22\x37")
        return {};
    return fits ? code : QByteArray();
}

// The unit as Python writes it, in the first set of the codec that holds its character, `known` (or, when
// that is not known, the character the unit's set holds there): ASCII for ASCII characters and for
// what JIS X 0201 Roman shares with ASCII, JIS X 0208 for what JIS X 0213 plane 1 shares with it,
// and for ISO-2022-JP-2 the first of the codec's `sets`.
Unit python_unit(const Codec& codec, const Unit& unit, std::optional<char32_t> known)
{
    const auto first = (unsigned char)unit.bytes[0];
    if (known && *known < 0x80)
        return {"(B", QByteArray(1, char(*known))};
    if (unit.set == "(J" && first != 0x5C && first != 0x7E)
        return {"(B", unit.bytes};
    if ((unit.set == "$(O" || unit.set == "$(Q") && unit.bytes.size() == 2 &&
        jis0208_same(first, (unsigned char)unit.bytes[1]))
        return {"$B", unit.bytes};
    if (!codec.sets)
        return unit;
    std::optional<QString> ch;
    if (known)
        append_char(ch.emplace(), *known);
    else if (const SetConverter* from = set_converter(unit.set))
        ch = unit_char(*from, unit.bytes);
    if (!ch)
        return unit;
    for (const QByteArray& set : QByteArray(codec.sets).split(' ')) {
        const QByteArray code = code_in_set(*set_converter(set), *ch);
        if (!code.isEmpty())
            return {set, code};
    }
    return unit;
}

bool may_move(const Codec& codec, const QByteArray& set)
{
    return set == "(J" || set == "$(O" || set == "$(Q" || (codec.sets && set != "$B" && set_converter(set));
}

// Writes the units of one ISO-2022-JP text, designating a set only when it changes.
class DesignatingWriter {
public:
    void write(const QByteArray& set, QByteArrayView bytes)
    {
        const bool single_shift = set.startsWith('.');
        QByteArray& designated = single_shift ? g2 : g0;
        if (set != designated)
            out.append('\x1b').append(set);
        designated = set;
        if (single_shift)
            out.append("\x1bN");
        out.append(bytes);
    }
    QByteArray finish()
    {
        if (g0 != "(B")
            out.append("\x1b(B");
        return out;
    }

private:
    QByteArray out, g0 = "(B", g2;
};

// Calls `visit(set, bytes)` for each unit of the converter's output (one per character written),
// in order; escapes are not units.
template <typename Visit>
void visit_units(QByteArrayView bytes, Visit visit)
{
    QByteArray g0 = "(B", g2;
    static const QByteArray ascii = "(B";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            const QByteArrayView sequence = escape_at(bytes, i);
            i += sequence.size();
            if (sequence != "N" || i + 1 >= bytes.size())
                (sequence.startsWith('.') ? g2 : g0) = sequence.toByteArray();
            else
                visit(g2, bytes.sliced(++i, 1));
            continue;
        }
        const auto byte = (unsigned char)bytes[i];
        const bool control = byte < 0x21 || byte == 0x7f;  // white space and controls are ASCII
        const bool wide = !control && g0.startsWith('$') && i + 1 < bytes.size();
        visit(control ? ascii : g0, bytes.sliced(i, wide ? 2 : 1));
        i += wide ? 1 : 0;
    }
}

qsizetype character_count(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 1 : 0;
    return count;
}

// glibc stays in a character set while the next character fits it; Python takes for every character
// the first set of the codec that holds it and designates only on a change. glibc's units are written
// again the way Python writes them. Each unit is paired with the character it was written for: glibc
// writes some characters of other sets in the set it is in (in JIS X 0212, "~" as the code it reads
// back as U+FF5E), so the bytes alone do not always say which character they stand for.
QByteArray python_designations(const Codec& codec, QByteArrayView bytes, QStringView written)
{
    qsizetype units = 0;
    visit_units(bytes, [&units](const QByteArray&, QByteArrayView) { ++units; });
    // Not one unit per character (JIS X 0213 has single codes for two): the bytes are all there is.
    const bool paired = units == character_count(written);
    DesignatingWriter writer;
    QHash<QByteArray, Unit> moved;  // the same characters come back often
    qsizetype at = 0;  // in `written`
    visit_units(bytes, [&](const QByteArray& set, QByteArrayView unit) {
        std::optional<char32_t> ch;
        if (paired) {
            ch = char_at(written, at);
            at += *ch > 0xFFFF ? 2 : 1;
        }
        const bool ascii = ch && *ch < 0x80;
        if (set == "(B" || (!ascii && !may_move(codec, set))) {
            writer.write(set, unit);
            return;
        }
        const QByteArray key = set + ' ' + unit.toByteArray() + ' ' + (ch ? QByteArray::number(uint(*ch)) : QByteArray());
        auto it = moved.constFind(key);
        if (it == moved.constEnd())
            it = moved.insert(key, python_unit(codec, {set, unit.toByteArray()}, ch));
        writer.write(it->set, it->bytes);
    });
    return writer.finish();
}

}  // namespace

void mend_written(const Codec& codec, QByteArray& bytes, QStringView written)
{
    if (codec.quirk == Quirk::KrHeader)
        mend_kr_header(bytes);
    else if (codec.quirk == Quirk::HzModes)
        mend_hz_modes(bytes);
    else if (codec.quirk == Quirk::JpSets)
        bytes = python_designations(codec, bytes, written);
    for (const EscapeForm& form : codec.forms)
        bytes.replace(QByteArray("\x1b") + form.converter, QByteArray("\x1b") + form.codec);
}

QByteArray in_converter_forms(const Codec& codec, QByteArrayView bytes)
{
    QByteArray converted = bytes.toByteArray();
    for (const EscapeForm& form : codec.forms)
        converted.replace(QByteArray("\x1b") + form.codec, QByteArray("\x1b") + form.converter);
    return converted;
}

}  // namespace tavri::textcodec
