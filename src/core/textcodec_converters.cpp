/*
 * Turns whole buffers into UTF-16 text and back through iconv or ICU. Stream conversions open a
 * converter, run it once and close it within the call, so they share no state. Single-byte codecs
 * instead decode each of the 256 byte values once through the same functions, patch the result and
 * keep it in a locked cache for later reads and writes. Forms with a byte-order mark go straight
 * to iconv with a fixed byte order and handle the mark here. Failed reads return nothing; failed
 * writes return the offending character or NO_CHAR, and `out` counts only on success.
 */
#include "textcodec_converters.h"

#include <QHash>
#include <QSysInfo>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unicode/ucnv.h>

namespace tavri::textcodec {

namespace {

// The byte order is spelled out because plain "UTF-16" makes iconv write a byte-order mark of its
// own and swallow one when reading.
const char* native_utf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// Runs iconv over all of `in` and then flushes the shift state, growing `out` as needed.
// Returns the input offset where it failed, or -1.
qsizetype run_iconv(iconv_t cd, QByteArrayView in, QByteArray& out)
{
    char* src = const_cast<char*>(in.data());
    size_t src_left = size_t(in.size());
    qsizetype used = 0;
    // The 32 spare bytes keep the size above zero for empty input, so the doubling below always
    // gains room.
    out.resize(in.size() * 2 + 32);
    bool flushing = false;
    for (;;) {
        // Worked out afresh each round: a resize may move the buffer, while `used` keeps what is
        // already written.
        char* dst = out.data() + used;
        size_t dst_left = size_t(out.size() - used);
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                            : iconv(cd, &src, &src_left, &dst, &dst_left);
        used = dst - out.data();
        // iconv has advanced `src` past what it converted, so the next round resumes there instead
        // of starting over.
        if (r == size_t(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (r != 0)  // an invalid or incomplete sequence, or a conversion that loses something
            return src - in.data();
        if (flushing)
            break;
        // The flush writes what a stateful encoding still owes, such as the return to ASCII. It
        // goes through the same loop, so it too can ask for more room.
        flushing = true;
    }
    out.resize(used);
    return -1;
}

}  // namespace

std::optional<QString> iconv_decode(const char* converter, QByteArrayView bytes)
{
    iconv_t cd = iconv_open(native_utf16(), converter);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    const qsizetype failed = run_iconv(cd, bytes, out);
    iconv_close(cd);
    if (failed >= 0)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

Converted iconv_encode(const char* converter, QStringView text, QByteArray& out)
{
    iconv_t cd = iconv_open(converter, native_utf16());
    if (cd == iconv_t(-1))
        return {};
    const QByteArrayView in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const qsizetype failed = run_iconv(cd, in, out);
    iconv_close(cd);
    // The offset is in bytes and each UTF-16 unit takes two, so a stop at byte 6 means unit 3.
    // When a conversion merely lost something, the offset can be the end of the text, and char_at
    // then gives NO_CHAR.
    if (failed >= 0)
        return {false, char_at(text, failed / 2)};
    return {true};
}

namespace {

// An ICU converter that stops at the first byte sequence or character it cannot convert.
struct IcuConverter {
    UConverter* cnv = nullptr;
    explicit IcuConverter(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            cnv = nullptr;
            return;
        }
        // ICU's default callbacks put substitution characters in place of bad input; these make it
        // report an error instead.
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFallback(cnv, false);
    }
    ~IcuConverter() { ucnv_close(cnv); }
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;
};

std::optional<QString> icu_decode(const char* converter, QByteArrayView bytes)
{
    IcuConverter c(converter);
    if (!c.cnv)
        return std::nullopt;
    QString text(bytes.size() * 2 + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.cnv, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                              bytes.data(), int32_t(bytes.size()), &status);
    // On overflow ICU still returns the full length needed, so the second try fits. The status
    // must be cleared first, since ICU calls do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        text.resize(n);
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c.cnv);
        n = ucnv_toUChars(c.cnv, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), bytes.data(),
                          int32_t(bytes.size()), &status);
    }
    // A result that fills the buffer exactly, leaving no room for a terminator, is only a warning
    // and passes this test.
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(n);
    return text;
}

Converted icu_encode(const char* converter, QStringView text, QByteArray& out)
{
    IcuConverter c(converter);
    if (!c.cnv)
        return {};
    out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(c.cnv)) + 16);
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    UErrorCode status = U_ZERO_ERROR;
    int32_t n =
        ucnv_fromUChars(c.cnv, out.data(), int32_t(out.size()), source, int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n);
        status = U_ZERO_ERROR;
        n = ucnv_fromUChars(c.cnv, out.data(), int32_t(out.size()), source, int32_t(text.size()), &status);
    }
    if (U_FAILURE(status)) {
        UChar bad[4];
        // Goes in as the capacity of `bad` and comes back as the number of units ICU stored, zero
        // if it has no character to name.
        int8_t length = 4;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(c.cnv, bad, &length, &ignored);
        return {false,
                length > 0 ? char_at(QStringView(reinterpret_cast<const QChar*>(bad), length), 0) : NO_CHAR};
    }
    out.resize(n);
    return {true};
}

}  // namespace

std::optional<QString> converter_decode(Lib lib, const char* converter, QByteArrayView bytes)
{
    return lib == Lib::Icu ? icu_decode(converter, bytes) : iconv_decode(converter, bytes);
}

Converted converter_encode(Lib lib, const char* converter, QStringView text, QByteArray& out)
{
    return lib == Lib::Icu ? icu_encode(converter, text, out) : iconv_encode(converter, text, out);
}

bool converter_available(const Codec& codec)
{
    if (codec.lib == Lib::Icu)
        return IcuConverter(codec.converter).cnv != nullptr;
    iconv_t cd = iconv_open(native_utf16(), codec.converter);
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

// ---- Single-byte tables -----------------------------------------------------------------------

namespace {

struct ByteTable {
    std::array<char32_t, 256> chars;
    QHash<char32_t, unsigned char> bytes;  // the last byte of a character wins, as in Python's charmap
};

ByteTable build_table(const Codec& codec)
{
    ByteTable table;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const auto text = converter_decode(codec.lib, codec.converter, QByteArrayView(&byte, 1));
        table.chars[b] = text && !text->isEmpty() ? char_at(*text, 0) : NO_CHAR;
    }
    // Patches come before the reverse map is built, so writing follows them too. A patch to
    // NO_CHAR makes its byte unreadable and leaves it out of the reverse map.
    for (const BytePatch& patch : codec.patches)
        table.chars[patch.byte] = patch.ch;
    for (int b = 0; b < 256; ++b)
        if (table.chars[b] != NO_CHAR)
            table.bytes.insert(table.chars[b], (unsigned char)b);
    return table;
}

// Tables are keyed by the row's address, so a row must stay where it is. The lock covers the
// build, so a table is made once; afterwards it is never changed, and callers read it without the
// lock.
const ByteTable& byte_table(const Codec& codec)
{
    static std::mutex mutex;
    static std::map<const Codec*, ByteTable> tables;  // a map's elements stay put as it grows
    std::lock_guard lock(mutex);
    auto it = tables.find(&codec);
    if (it == tables.end())
        it = tables.emplace(&codec, build_table(codec)).first;
    return it->second;
}

}  // namespace

std::optional<QString> table_decode(const Codec& codec, QByteArrayView bytes)
{
    const ByteTable& table = byte_table(codec);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char byte : bytes) {
        // Each byte becomes exactly one UTF-16 unit, which relies on table characters being no
        // higher than U+FFFF.
        const char32_t ch = table.chars[(unsigned char)byte];
        if (ch == NO_CHAR)
            return std::nullopt;
        *out++ = QChar(char16_t(ch));
    }
    return text;
}

Converted table_encode(const Codec& codec, QStringView text, QByteArray& out)
{
    const ByteTable& table = byte_table(codec);
    out.resize(text.size());
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is looked up whole, so U+1F600 is reported as itself, not as half a
        // pair.
        const char32_t ch = char_at(text, i);
        const auto it = table.bytes.constFind(ch);
        if (it == table.bytes.constEnd())
            return {false, ch};
        out[n++] = char(*it);
    }
    out.resize(n);
    return {true};
}

// ---- Byte-order marks -------------------------------------------------------------------------

namespace {

struct BomForm {
    QByteArray little_mark, big_mark;
    const char *little, *big;
};

BomForm bom_form(const Codec& codec)
{
    const QByteArray family(codec.converter);
    if (family == "UTF-8")
        return {"\xef\xbb\xbf", "\xef\xbb\xbf", "UTF-8", "UTF-8"};
    if (family == "UTF-16")
        return {"\xff\xfe", "\xfe\xff", "UTF-16LE", "UTF-16BE"};
    // The lengths are given because these marks contain zero bytes, at which a plain literal would
    // be cut short.
    return {QByteArray("\xff\xfe\0\0", 4), QByteArray("\0\0\xfe\xff", 4), "UTF-32LE", "UTF-32BE"};
}

bool little_endian_platform()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

}  // namespace

// A leading mark picks the byte order and is taken away; without one the platform's order holds.
std::optional<QString> bom_decode(const Codec& codec, QByteArrayView bytes)
{
    const BomForm form = bom_form(codec);
    // Only one mark is removed: a second one stays in the text as U+FEFF.
    if (bytes.startsWith(form.little_mark))
        return iconv_decode(form.little, bytes.sliced(form.little_mark.size()));
    if (bytes.startsWith(form.big_mark))
        return iconv_decode(form.big, bytes.sliced(form.big_mark.size()));
    return iconv_decode(little_endian_platform() ? form.little : form.big, bytes);
}

Converted bom_encode(const Codec& codec, QStringView text, QByteArray& out)
{
    const BomForm form = bom_form(codec);
    const bool little = little_endian_platform();
    const Converted result = iconv_encode(little ? form.little : form.big, text, out);
    // Empty text yields the mark alone; "A" in UTF-16 on a little-endian machine yields FF FE 41
    // 00.
    if (result.ok)
        out.prepend(little ? form.little_mark : form.big_mark);
    return result;
}

}  // namespace tavri::textcodec
