// The text codec, for every encoding a file can be read and written in.
// Input: one byte choosing the encoding, then the file's bytes.
// Checks: decoding never crashes or reads out of bounds; bytes that decode encode again without
// error, to bytes that decode to the same text; and, for the encodings where every text has one
// spelling in bytes, to the very bytes read.
#include "defaults.h"
#include "fuzzsupport.h"
#include "textcodec.h"
#include "textcodec_internal.h"

#include <iconv.h>

using namespace tavri;

namespace {

// glibc loads a converter's module when one is opened and unloads it when the last is closed,
// which the codec does for every text; that mapping and unmapping was most of each input's time.
// One converter of each kind held open for the whole run keeps the modules loaded; the codec's
// own work is the same.
void hold_converters()
{
    // Never destroyed: the leak check at exit runs after static destructors, and would report the
    // converters of a list already freed.
    static const auto* held = [] {
        QList<const char*> names = {"EUC-JP", "EUC-JISX0213", "EUC-KR", "EUC-CN", "ISO-8859-1", "ISO-8859-7"};
        for (const textcodec::Codec& codec : textcodec::codecs())
            if (codec.lib == textcodec::Lib::Iconv)
                names.append(codec.converter);
        auto* open = new QList<iconv_t>;
        for (const char* name : names)
            open->append(iconv_open("UTF-8", name));  // never closed
        return open;
    }();
    (void)held;
}

// Encodings in which some texts have more than one spelling in bytes, so a file may come back
// spelt otherwise though its text is the same: a byte-order mark that is optional on reading,
// escape sequences or shifts that may be repeated or left open, or several byte sequences for one
// character.
bool one_spelling(const QString& name)
{
    // The ISO-2022 family switches character sets by escape sequences: a reader accepts a switch
    // that changes nothing or comes before a control byte it then reads as it is, and the writer
    // puts each where it needs one, so the same text comes back with other escapes.
    static const QStringList several = {
        QStringLiteral("iso2022_jp"),      QStringLiteral("iso2022_jp_1"), QStringLiteral("iso2022_jp_2"),
        QStringLiteral("iso2022_jp_2004"), QStringLiteral("iso2022_jp_3"), QStringLiteral("iso2022_jp_ext"),
        QStringLiteral("iso2022_kr"),
        // HZ: a GB section left open at the end of the file reads as the same text as one closed
        // by "~}", which the writer always puts.
        QStringLiteral("hz"),
        // The byte-order mark is optional on reading and always written.
        QStringLiteral("utf-8-sig"), QStringLiteral("utf-16"), QStringLiteral("utf-32"),
        // Two or more bytes of the table stand for one character: cp875 reads seven bytes as
        // U+001A, cp1006 two as U+FE8E, cp932 has IBM's extensions twice (rows ED-EE as NEC
        // chose them and FA-FC), big5 reads U+FF0F from A1FE and A241 and U+5341 from A2CC and A451,
        // cp950 the latter and some box drawing twice, big5hkscs U+256D from A27E and F9FA, johab
        // U+3000 from 8441 and D931; the writer picks one.
        QStringLiteral("cp875"), QStringLiteral("cp1006"), QStringLiteral("cp932"), QStringLiteral("big5"),
        QStringLiteral("big5hkscs"), QStringLiteral("cp950"), QStringLiteral("johab"),
        // UTF-7: a character may stand as itself or in base64, and a base64 run may end with "-" or
        // without; "a+AGE-" and "aa" are the same text, and so are "b+" and "b".
        QStringLiteral("utf-7"),
    };
    return !several.contains(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    hold_converters();
    fuzz::Input input(data, size);
    const QStringList& names = ENCODINGS();
    const QString name = names[input.below(unsigned(names.size()))];
    const QByteArray bytes = input.rest();
    QString error;
    const std::optional<QString> text = decode_strict(bytes, name, &error);
    if (!text) {
        FUZZ_CHECK(!error.isEmpty(), name);
        return 0;
    }
    const std::optional<QByteArray> encoded = encode_text(*text, name, &error);
    FUZZ_CHECK(encoded, name + ": " + error + " for " + bytes.toHex(' '));
    const std::optional<QString> again = decode_strict(*encoded, name, &error);
    FUZZ_CHECK(again && *again == *text, name + ": " + bytes.toHex(' ') + " came back as " + encoded->toHex(' '));
    if (one_spelling(name))
        FUZZ_CHECK(*encoded == bytes, name + ": " + bytes.toHex(' ') + " came back as " + encoded->toHex(' '));
    return 0;
}
