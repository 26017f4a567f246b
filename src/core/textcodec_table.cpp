/*
 * Holds the fixed list that ties each encoding name to the converter serving it, and looks up an
 * entry by name. The list is built once, on the first call to codecs(): the literal rows come
 * first, then the generated differences are joined to them by name, and after that nothing here
 * changes it. find_codec() walks the same list and hands out a pointer into it, so both functions
 * share one table and need no set-up call. No conversion happens here; a row is only data.
 */
#include "textcodec_internal.h"

// Every name is served by ICU or glibc iconv: the row says which converter, in what shape, and for
// ISO 2022 which escape sequences the codec allows. The names mean what Python's codecs of the same
// name mean, so where a converter's table differs from Python's the row's differences (generated into
// textcodec_differences.cpp) carry the difference: characters to refuse, characters to read or write
// as another, or (single-byte codecs) bytes whose meaning differs. Differences no row can express are
// listed in the README, and tests/core/test_textcodec.cpp holds every name to Python's own output.

namespace tavri::textcodec {

// Fields go by position while a row needs only name, library, converter and shape, and by
// designator where escapes, sets, forms or a quirk are added; designators must follow the order in
// which Codec declares them. Several names share a converter and differ in the rest of the row:
// iso2022_jp_1, iso2022_jp_2 and iso2022_jp_ext all use ISO-2022-JP-2, yet only the last lists the
// escape "(I". big5 and cp950 both use BIG5 with otherwise equal rows, so only differences found
// under their names can tell them apart.
const std::vector<Codec>& codecs()
{
    // A function-local static is initialised once, and threads arriving during the first call wait
    // for it, so building the table needs no lock. The lambda lets the rows be changed while they
    // are still a plain vector, before the result becomes const. Nothing called from it may call
    // codecs() again: re-entering the initialisation of a static is undefined behaviour.
    static const std::vector<Codec> table = [] {
        // clang-format off
        std::vector<Codec> rows = {
            {"ascii", Lib::Iconv, "ASCII", Shape::Table},
            {"big5", Lib::Iconv, "BIG5"},
            {"big5hkscs", Lib::Iconv, "BIG5-HKSCS"},
            {"cp037", Lib::Iconv, "IBM037", Shape::Table},
            {"cp1006", Lib::Icu, "ibm-1006_P100-1995", Shape::Table},
            {"cp1026", Lib::Icu, "ibm-1026_P100-1995", Shape::Table},
            {"cp1125", Lib::Iconv, "CP1125", Shape::Table},
            {"cp1140", Lib::Iconv, "IBM1140", Shape::Table},
            {"cp1250", Lib::Iconv, "CP1250", Shape::Table},
            {"cp1251", Lib::Iconv, "CP1251", Shape::Table},
            {"cp1252", Lib::Iconv, "CP1252", Shape::Table},
            {"cp1253", Lib::Iconv, "CP1253", Shape::Table},
            {"cp1254", Lib::Iconv, "CP1254", Shape::Table},
            {"cp1255", Lib::Iconv, "CP1255", Shape::Table},
            {"cp1256", Lib::Iconv, "CP1256", Shape::Table},
            {"cp1257", Lib::Iconv, "CP1257", Shape::Table},
            {"cp1258", Lib::Iconv, "CP1258", Shape::Table},
            {"cp273", Lib::Iconv, "IBM273", Shape::Table},
            {"cp424", Lib::Iconv, "IBM424", Shape::Table},
            {"cp437", Lib::Iconv, "IBM437", Shape::Table},
            {"cp500", Lib::Iconv, "IBM500", Shape::Table},
            {"cp720", Lib::Icu, "ibm-720_P100-1997", Shape::Table},
            {"cp737", Lib::Iconv, "CP737", Shape::Table},
            {"cp775", Lib::Iconv, "CP775", Shape::Table},
            {"cp850", Lib::Iconv, "IBM850", Shape::Table},
            {"cp852", Lib::Iconv, "IBM852", Shape::Table},
            {"cp855", Lib::Iconv, "IBM855", Shape::Table},
            {"cp856", Lib::Iconv, "IBM856", Shape::Table},
            {"cp857", Lib::Iconv, "IBM857", Shape::Table},
            {"cp858", Lib::Iconv, "IBM858", Shape::Table},
            {"cp860", Lib::Iconv, "IBM860", Shape::Table},
            {"cp861", Lib::Iconv, "IBM861", Shape::Table},
            {"cp862", Lib::Iconv, "IBM862", Shape::Table},
            {"cp863", Lib::Iconv, "IBM863", Shape::Table},
            {"cp864", Lib::Iconv, "IBM864", Shape::Table},
            {"cp865", Lib::Iconv, "IBM865", Shape::Table},
            {"cp866", Lib::Iconv, "IBM866", Shape::Table},
            {"cp869", Lib::Iconv, "IBM869", Shape::Table},
            {"cp874", Lib::Iconv, "CP874", Shape::Table},
            {"cp875", Lib::Icu, "ibm-875_P100-1995", Shape::Table},
            {"cp932", Lib::Iconv, "CP932"},
            {"cp949", Lib::Iconv, "CP949"},
            {"cp950", Lib::Iconv, "BIG5"},
            {"euc_jis_2004", Lib::Iconv, "EUC-JISX0213"},
            {"euc_jisx0213", Lib::Iconv, "EUC-JISX0213"},
            {"euc_jp", Lib::Iconv, "EUC-JP"},
            {"euc_kr", Lib::Iconv, "EUC-KR"},
            {"gb18030", Lib::Icu, "gb18030"},
            {"gb2312", Lib::Iconv, "EUC-CN"},
            {"gbk", Lib::Iconv, "GBK"},
            {.name = "hz", .lib = Lib::Icu, .converter = "HZ", .quirk = Quirk::HzModes},
            {.name = "iso2022_jp", .lib = Lib::Iconv, .converter = "ISO-2022-JP",
             .escapes = "(B (J $@ $B", .quirk = Quirk::JpSets},
            {.name = "iso2022_jp_1", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
             .escapes = "(B (J $@ $B $(D", .quirk = Quirk::JpSets},
            {.name = "iso2022_jp_2", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
             .escapes = "(B (J $@ $B $A $(A $(C $(D .A .F N $)C", .sets = "$B $(D $(C $A",
             .forms = {{"$A", "$(A"}}, .quirk = Quirk::JpSets},
            {.name = "iso2022_jp_2004", .lib = Lib::Iconv, .converter = "ISO-2022-JP-3",
             .escapes = "(B $B $(Q $(P", .forms = {{"$(O", "$(Q"}}, .quirk = Quirk::JpSets},
            {.name = "iso2022_jp_3", .lib = Lib::Iconv, .converter = "ISO-2022-JP-3",
             .escapes = "(B $B $(O $(P", .quirk = Quirk::JpSets},
            {.name = "iso2022_jp_ext", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
             .escapes = "(B (J (I $@ $B $(D", .quirk = Quirk::JpSets},
            {.name = "iso2022_kr", .lib = Lib::Iconv, .converter = "ISO-2022-KR",
             .escapes = "(B $(C $)C", .quirk = Quirk::KrHeader},
            {"iso8859-1", Lib::Iconv, "ISO-8859-1", Shape::Table},
            {"iso8859-10", Lib::Iconv, "ISO-8859-10", Shape::Table},
            {"iso8859-11", Lib::Iconv, "ISO-8859-11", Shape::Table},
            {"iso8859-13", Lib::Iconv, "ISO-8859-13", Shape::Table},
            {"iso8859-14", Lib::Iconv, "ISO-8859-14", Shape::Table},
            {"iso8859-15", Lib::Iconv, "ISO-8859-15", Shape::Table},
            {"iso8859-16", Lib::Iconv, "ISO-8859-16", Shape::Table},
            {"iso8859-2", Lib::Iconv, "ISO-8859-2", Shape::Table},
            {"iso8859-3", Lib::Iconv, "ISO-8859-3", Shape::Table},
            {"iso8859-4", Lib::Iconv, "ISO-8859-4", Shape::Table},
            {"iso8859-5", Lib::Iconv, "ISO-8859-5", Shape::Table},
            {"iso8859-6", Lib::Iconv, "ISO-8859-6", Shape::Table},
            {"iso8859-7", Lib::Iconv, "ISO-8859-7", Shape::Table},
            {"iso8859-8", Lib::Iconv, "ISO-8859-8", Shape::Table},
            {"iso8859-9", Lib::Iconv, "ISO-8859-9", Shape::Table},
            {"johab", Lib::Iconv, "JOHAB"},
            {"koi8-r", Lib::Iconv, "KOI8-R", Shape::Table},
            {"koi8-t", Lib::Iconv, "KOI8-T", Shape::Table},
            {"koi8-u", Lib::Iconv, "KOI8-U", Shape::Table},
            {"kz1048", Lib::Iconv, "RK1048", Shape::Table},
            {"mac-cyrillic", Lib::Icu, "x-mac-cyrillic", Shape::Table},
            {"mac-greek", Lib::Icu, "x-mac-greek", Shape::Table},
            {"mac-iceland", Lib::Iconv, "MAC-IS", Shape::Table},
            {"mac-latin2", Lib::Iconv, "MAC-CENTRALEUROPE", Shape::Table},
            {"mac-roman", Lib::Icu, "macintosh", Shape::Table},
            {"mac-turkish", Lib::Icu, "x-mac-turkish", Shape::Table},
            {"ptcp154", Lib::Iconv, "PT154", Shape::Table},
            {"shift_jis", Lib::Iconv, "SJIS"},
            {"shift_jis_2004", Lib::Iconv, "SHIFT_JISX0213"},
            {"shift_jisx0213", Lib::Iconv, "SHIFT_JISX0213"},
            {"utf-16", Lib::Iconv, "UTF-16", Shape::Bom},
            {"utf-16-be", Lib::Iconv, "UTF-16BE"},
            {"utf-16-le", Lib::Iconv, "UTF-16LE"},
            {"utf-32", Lib::Iconv, "UTF-32", Shape::Bom},
            {"utf-32-be", Lib::Iconv, "UTF-32BE"},
            {"utf-32-le", Lib::Iconv, "UTF-32LE"},
            {"utf-7", Lib::Icu, "UTF-7"},
            {"utf-8", Lib::Iconv, "UTF-8"},
            {"utf-8-sig", Lib::Iconv, "UTF-8", Shape::Bom},
        };
        // clang-format on
        for (Codec& codec : rows)
            for (const Differences& row : differences())
                if (qstrcmp(row.name, codec.name) == 0) {
                    // A codec with no matching row keeps the defaults of these four members. The
                    // comparison is exact, so a differences row spelled "utf8" would not reach
                    // "utf-8" and would be passed over silently. The loop does not stop at a
                    // match: if two rows carried the same name, the later would replace the fields
                    // set by the earlier, not add to them.
                    codec.patches = row.patches;
                    codec.refused = row.refused;
                    codec.read_as = row.read_as;
                    codec.written_as = row.written_as;
                }
        return rows;
    }();
    // The const vector is never resized, so pointers to its elements stay good until static
    // objects are destroyed at program exit.
    return table;
}

// The name must be spelled as in the table, case included: "utf-16-le" is found, while "UTF-16-LE"
// and "utf_16_le" give null. Separators vary between rows ("euc_jp" beside "koi8-r"), so other
// spellings have to be resolved before the call.
const Codec* find_codec(const QString& name)
{
    // Iterating by reference makes the returned address point into the shared table; a copy would
    // leave it dangling.
    for (const Codec& codec : codecs())
        if (name == QLatin1String(codec.name))
            return &codec;
    return nullptr;
}

}  // namespace tavri::textcodec
