#include "textcodec.h"

#include "textcodec_converters.h"
#include "textcodec_internal.h"
#include "textcodec_iso2022.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <mutex>

// Reading and writing by encoding name: a codec's row (textcodec_table.cpp) picks the converter
// and its shape; the row's differences mend what the converter reads and writes.

namespace tavri {
namespace textcodec {

char32_t char_at(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return NO_CHAR;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// QString::fromUcs4 would take a leading U+FEFF for a byte-order mark, so characters are added by hand.
void append_char(QString& text, char32_t ch)
{
    if (ch > 0xFFFF) {
        text.append(QChar(QChar::highSurrogate(ch)));
        text.append(QChar(QChar::lowSurrogate(ch)));
    } else {
        text.append(QChar(char16_t(ch)));
    }
}

// ---- Differences from the converter -----------------------------------------------------------

namespace {

// The rows list ranges and runs in ascending order, so lookups can halve.
bool is_refused(const Codec& codec, char32_t ch)
{
    const auto after = std::upper_bound(codec.refused.begin(), codec.refused.end(), ch,
                                        [](char32_t c, const Range& r) { return c < r.first; });
    return after != codec.refused.begin() && ch <= std::prev(after)->last;
}

char32_t translate(const std::vector<Run>& runs, char32_t ch)
{
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), ch, [](char32_t c, const Run& r) { return c < r.from; });
    if (after == runs.begin())
        return ch;
    const Run& run = *std::prev(after);
    return ch < run.from + run.count ? run.to + (ch - run.from) : ch;
}

char32_t translate_back(const std::vector<Run>& runs, char32_t ch)
{
    for (const Run& run : runs)
        if (ch >= run.to && ch < run.to + run.count)
            return run.from + (ch - run.to);
    return ch;
}

// The converter's reading mended: characters read as the codec reads them, refused ones refused.
std::optional<QString> mend_read(const Codec& codec, const QString& text)
{
    if (codec.refused.empty() && codec.read_as.empty())
        return text;
    QString mended;
    mended.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t read = char_at(text, i);
        const char32_t ch = translate(codec.read_as, read);
        if (is_refused(codec, ch))
            return std::nullopt;
        if (read > 0xFFFF)
            ++i;
        append_char(mended, ch);
    }
    return mended;
}

// The text prepared for the converter; stops at the first character the codec refuses.
Converted prepare_write(const Codec& codec, QStringView text, QString& prepared)
{
    if (codec.refused.empty() && codec.written_as.empty()) {
        prepared = text.toString();
        return {true};
    }
    prepared.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t ch = char_at(text, i);
        if (is_refused(codec, ch))
            return {false, ch};
        if (ch > 0xFFFF)
            ++i;
        const char32_t as = translate(codec.written_as, ch);
        append_char(prepared, as);
    }
    return {true};
}

// UTF-8 as the converter reads it, with nothing of the codec's own to mend.
bool is_plain_utf8(const Codec& codec)
{
    return codec.lib == Lib::Iconv && std::strcmp(codec.converter, "UTF-8") == 0 && codec.shape == Shape::Stream &&
           codec.refused.empty() && codec.read_as.empty() && codec.forms.empty() && !codec.escapes;
}

// Most files are UTF-8, and Qt's decoder reads it many times faster than the converter (0.6 s for
// 40 MB). It only ever accepts: bytes it flags go to the converter, whose verdict stands.
std::optional<QString> quick_utf8(QByteArrayView bytes)
{
    // A leading byte-order mark is a character of the text here, as the converter reads it.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

// ---- Dispatch ---------------------------------------------------------------------------------

std::optional<QString> decode_with(const Codec& codec, QByteArrayView bytes)
{
    if (is_plain_utf8(codec)) {
        if (auto text = quick_utf8(bytes))
            return text;
    }
    if (codec.shape == Shape::Table)
        return table_decode(codec, bytes);
    if (codec.shape == Shape::Bom)
        return bom_decode(codec, bytes);
    if (!read_escapes_valid(codec, bytes))
        return std::nullopt;
    const auto text = converter_decode(codec.lib, codec.converter, in_converter_forms(codec, bytes));
    return text ? mend_read(codec, *text) : std::nullopt;
}

Converted encode_with(const Codec& codec, QStringView text, QByteArray& out)
{
    if (codec.shape == Shape::Table)
        return table_encode(codec, text, out);
    if (codec.shape == Shape::Bom)
        return bom_encode(codec, text, out);
    QString prepared;
    Converted result = prepare_write(codec, text, prepared);
    if (result.ok)
        result = converter_encode(codec.lib, codec.converter, prepared, out);
    if (result.ok)
        mend_written(codec, out, prepared);
    if (result.ok && !escapes_allowed(codec, out))
        result = {false, NO_CHAR};
    if (!result.ok && result.bad != NO_CHAR)
        result.bad = translate_back(codec.written_as, result.bad);
    return result;
}

}  // namespace textcodec

using namespace textcodec;

namespace {

QString char_text(char32_t ch)
{
    QString text;
    append_char(text, ch);
    return text;
}

void set_error(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

QString cannot_write(const QString& encoding, char32_t ch)
{
    if (ch == NO_CHAR)
        return QStringLiteral("The text cannot be written in %1").arg(encoding);
    const QString code = QString::number(uint(ch), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("The character \"%1\" (U+%2) cannot be written in %3")
        .arg(char_text(ch), code, encoding);
}

// The character that keeps a text from being written, found by halving when the converter could
// not name it (a set the codec does not allow, say); NO_CHAR when no single character is to blame.
char32_t first_unwritable(const Codec& codec, QStringView text)
{
    QByteArray ignored;
    while (text.size() > 1 && !(text.size() == 2 && text[0].isHighSurrogate())) {
        qsizetype half = text.size() / 2;
        if (text[half].isLowSurrogate())
            --half;
        const QStringView left = text.first(half);
        text = encode_with(codec, left, ignored).ok ? text.sliced(half) : left;
    }
    return text.isEmpty() || encode_with(codec, text, ignored).ok ? NO_CHAR : char_at(text, 0);
}

}  // namespace

bool is_known_encoding(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    const auto it = known.constFind(name);
    if (it != known.constEnd())
        return *it;
    const Codec* codec = find_codec(name);
    const bool available = codec && converter_available(*codec);
    known.insert(name, available);
    return available;
}

std::optional<QString> decode_strict(const QByteArray& data, const QString& encoding, QString* error)
{
    const Codec* codec = find_codec(encoding);
    if (!codec || !is_known_encoding(encoding)) {
        set_error(error, QStringLiteral("Unknown encoding %1").arg(encoding));
        return std::nullopt;
    }
    auto text = decode_with(*codec, data);
    if (!text)
        set_error(error, QStringLiteral("The data is not valid %1").arg(encoding));
    return text;
}

std::optional<QByteArray> encode_text(const QString& text, const QString& encoding, QString* error)
{
    const Codec* codec = find_codec(encoding);
    if (!codec || !is_known_encoding(encoding)) {
        set_error(error, QStringLiteral("Unknown encoding %1").arg(encoding));
        return std::nullopt;
    }
    QByteArray data;
    const Converted result = encode_with(*codec, text, data);
    if (!result.ok) {
        const char32_t bad = result.bad != NO_CHAR ? result.bad : first_unwritable(*codec, text);
        set_error(error, cannot_write(encoding, bad));
        return std::nullopt;
    }
    return data;
}

}  // namespace tavri
