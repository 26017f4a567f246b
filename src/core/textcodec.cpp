#include "textcodec.h"

#include <QHash>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unicode/ucnv.h>
#include <vector>

// Every name is served by ICU or glibc iconv. The names mean what Python's codecs of the same name
// mean, so where a converter's table differs from Python's the row below carries the difference:
// characters to refuse, characters to read or write as another, or (single-byte codecs) bytes whose
// meaning differs. The rows came from comparing each converter with Python over every one- and
// two-byte sequence and every character up to U+2FFFF; differences no row can express are listed in
// the README, and tests/core/test_textcodec.cpp holds every name to Python's own output.

namespace tavri {
namespace {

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
// ISO 2022 codecs also refuse a text's own ESC (and ISO-2022-KR its shift-out and shift-in), which Python
// would write as they are and then fail to read back.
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
    std::vector<Range> refused = {};   // characters the codec has no bytes for, though the converter has
    std::vector<Run> read_as = {};     // the converter's character -> the codec's, when reading
    std::vector<Run> written_as = {};  // the codec's character -> the converter's, when writing
};

const std::vector<Codec>& codecs()
{
    // clang-format off
    static const std::vector<Codec> table = {
        {"ascii", Lib::Iconv, "ASCII", Shape::Table},
        {.name = "big5", .lib = Lib::Iconv, .converter = "BIG5",
         .refused = {{0x80, 0x80}, {0xAF, 0xAF}, {0x2027, 0x2027}, {0x20AC, 0x20AC}, {0x2215, 0x2215},
                     {0x2295, 0x2295}, {0x2299, 0x2299}, {0x2551, 0x255D}, {0x255F, 0x2560}, {0x2562, 0x2569},
                     {0x256B, 0x256C}, {0x2593, 0x2593}, {0x58BB, 0x58BB}, {0x5AFA, 0x5AFA}, {0x6052, 0x6052},
                     {0x7881, 0x7881}, {0x7CA7, 0x7CA7}, {0x88CF, 0x88CF}, {0x92B9, 0x92B9}, {0xF6B1, 0xF848},
                     {0xFE51, 0xFE51}, {0xFE68, 0xFE68}, {0xFF5E, 0xFF5E}, {0xFFE0, 0xFFE1}, {0xFFE5, 0xFFE5},
                     TAGS},
         .read_as = {{0xAF, 0x203E, 1}, {0x2027, 0x2022, 1}, {0x2215, 0xFF0F, 1}, {0x2295, 0x2641, 1},
                     {0x2299, 0x2609, 1}, {0xF6B1, 0x30FE, 1}, {0xF6B2, 0x309D, 2}, {0xF6B4, 0x3005, 1},
                     {0xF6B5, 0x3041, 83}, {0xF708, 0x30A1, 86}, {0xF75E, 0x414, 2}, {0xF760, 0x401, 1},
                     {0xF761, 0x416, 7}, {0xF768, 0x423, 19}, {0xF77B, 0x451, 1}, {0xF77C, 0x436, 26},
                     {0xF796, 0x2460, 10}, {0xF7A0, 0x2474, 10}, {0xFE51, 0xFF64, 1}, {0xFE68, 0xFF3C, 1},
                     {0xFF5E, 0x223C, 1}, {0xFFE0, 0xA2, 2}, {0xFFE5, 0xA5, 1}},
         .written_as = {{0xA2, 0xFFE0, 2}, {0xA5, 0xFFE5, 1}, {0x401, 0xF760, 1}, {0x414, 0xF75E, 2},
                        {0x416, 0xF761, 7}, {0x423, 0xF768, 19}, {0x436, 0xF77C, 26}, {0x451, 0xF77B, 1},
                        {0x2022, 0x2027, 1}, {0x203E, 0xAF, 1}, {0x223C, 0xFF5E, 1}, {0x2460, 0xF796, 10},
                        {0x2474, 0xF7A0, 10}, {0x2609, 0x2299, 1}, {0x2641, 0x2295, 1}, {0x3005, 0xF6B4, 1},
                        {0x3041, 0xF6B5, 83}, {0x309D, 0xF6B2, 2}, {0x30A1, 0xF708, 86}, {0x30FE, 0xF6B1, 1},
                        {0xFF0F, 0x2215, 1}, {0xFF3C, 0xFE68, 1}, {0xFF64, 0xFE51, 1}}},
        {.name = "big5hkscs", .lib = Lib::Iconv, .converter = "BIG5-HKSCS",
         .refused = {{0x80, 0x80}, {0x34E6, 0x34E6}, {0x3875, 0x3875}, {0x3AF5, 0x3AF5}, {0x3EEC, 0x3EEC},
                     {0x40B4, 0x40B4}, {0x4131, 0x4131}, {0x4181, 0x4181}, {0x430A, 0x430A}, {0x44E1, 0x44E1},
                     {0x46AE, 0x46AE}, {0x492F, 0x4930}, {0x524F, 0x524F}, {0x544C, 0x544C}, {0x57B3, 0x57B3},
                     {0x5818, 0x5818}, {0x5896, 0x5896}, {0x62C1, 0x62C1}, {0x6660, 0x6660}, {0x6782, 0x6782},
                     {0x6A29, 0x6A29}, {0x706E, 0x706E}, {0x73C4, 0x73C4}, {0x744C, 0x744C}, {0x74C6, 0x74C6},
                     {0x79D0, 0x79D0}, {0x7A2C, 0x7A2C}, {0x7A32, 0x7A32}, {0x7A72, 0x7A72}, {0x7AFC, 0x7AFC},
                     {0x7BAE, 0x7BAE}, {0x7BC5, 0x7BC5}, {0x8484, 0x8484}, {0x8504, 0x8504}, {0x8613, 0x8613},
                     {0x889D, 0x889D}, {0x8B8F, 0x8B8F}, {0x9046, 0x9046}, {0x9218, 0x9218}, {0x942F, 0x942F},
                     {0x974A, 0x974A}, {0x9F96, 0x9F97}, {0x9FC7, 0x9FCB}, {0x20A8A, 0x20A8A},
                     {0x21D53, 0x21D53}, {0x224BC, 0x224BC}, {0x224C1, 0x224C1}, {0x224C9, 0x224C9},
                     {0x224CC, 0x224CC}, {0x231EA, 0x231EA}, {0x2325E, 0x2325E}, {0x235BB, 0x235BB},
                     {0x2368E, 0x2368E}, {0x2369E, 0x2369E}, {0x24161, 0x24161}, {0x258DE, 0x258DE},
                     {0x25D99, 0x25D99}, {0x25DB9, 0x25DB9}, {0x26021, 0x26021}, {0x26E88, 0x26E88},
                     {0x27B65, 0x27B65}, {0x2890D, 0x2890D}, {0x2ADFF, 0x2ADFF}, TAGS}},
        {"cp037", Lib::Iconv, "IBM037", Shape::Table},
        {"cp1006", Lib::Icu, "ibm-1006_P100-1995", Shape::Table,
         {{0xB2, 0xFE8E}, {0xC7, 0xFB84}, {0xD5, 0xFEC1}, {0xD6, 0xFEC5}, {0xE3, 0xFED9}, {0xF9, 0xFEF1},
          {0xFA, 0xFEF2}, {0xFB, 0xFEF3}}},
        {"cp1026", Lib::Icu, "ibm-1026_P100-1995", Shape::Table, {{0x9A, 0xAA}}},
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
        {"cp273", Lib::Iconv, "IBM273", Shape::Table, {{0xBC, 0x203E}}},
        {"cp424", Lib::Iconv, "IBM424", Shape::Table, {{0x78, 0x2017}, {0x8F, 0xB1}}},
        {"cp437", Lib::Iconv, "IBM437", Shape::Table},
        {"cp500", Lib::Iconv, "IBM500", Shape::Table},
        {"cp720", Lib::Icu, "ibm-720_P100-1997", Shape::Table,
         {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}, {0x80, 0x80}, {0x81, 0x81}, {0x84, 0x84}, {0x86, 0x86},
          {0x8D, 0x8D}, {0x8E, 0x8E}, {0x8F, 0x8F}, {0x90, 0x90}}},
        {"cp737", Lib::Iconv, "CP737", Shape::Table},
        {"cp775", Lib::Iconv, "CP775", Shape::Table},
        {"cp850", Lib::Iconv, "IBM850", Shape::Table},
        {"cp852", Lib::Iconv, "IBM852", Shape::Table},
        {"cp855", Lib::Iconv, "IBM855", Shape::Table},
        {"cp856", Lib::Iconv, "IBM856", Shape::Table,
         {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}, {0xEE, 0xAF}, {0xFA, 0xB7}}},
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
        {"cp875", Lib::Icu, "ibm-875_P100-1995", Shape::Table,
         {{0xDC, 0x1A}, {0xE1, 0x1A}, {0xEC, 0x1A}, {0xED, 0x1A}, {0xFC, 0x1A}, {0xFD, 0x1A}}},
        {.name = "cp932", .lib = Lib::Iconv, .converter = "CP932",
         .refused = {{0xA5, 0xA5}, {0x2014, 0x2014}, {0x203E, 0x203E}, TAGS}},
        {.name = "cp949", .lib = Lib::Iconv, .converter = "CP949", .refused = {TAGS}},
        {.name = "cp950", .lib = Lib::Iconv, .converter = "BIG5",
         .refused = {{0x80, 0x80}, {0xF6B1, 0xF848}, TAGS},
         .read_as = {{0xF6B1, 0x30FE, 1}, {0xF6B2, 0x309D, 2}, {0xF6B4, 0x3005, 1}, {0xF6B5, 0x3041, 83},
                     {0xF708, 0x30A1, 86}, {0xF75E, 0x414, 2}, {0xF760, 0x401, 1}, {0xF761, 0x416, 7},
                     {0xF768, 0x423, 19}, {0xF77B, 0x451, 1}, {0xF77C, 0x436, 26}, {0xF796, 0x2460, 10},
                     {0xF7A0, 0x2474, 10}},
         .written_as = {{0xA2, 0xFFE0, 2}, {0xA5, 0xFFE5, 1}, {0x401, 0xF760, 1}, {0x414, 0xF75E, 2},
                        {0x416, 0xF761, 7}, {0x423, 0xF768, 19}, {0x436, 0xF77C, 26}, {0x451, 0xF77B, 1},
                        {0x2022, 0x2027, 1}, {0x203E, 0xAF, 1}, {0x223C, 0xFF5E, 1}, {0x2460, 0xF796, 10},
                        {0x2474, 0xF7A0, 10}, {0x2609, 0x2299, 1}, {0x2641, 0x2295, 1}, {0x3005, 0xF6B4, 1},
                        {0x3041, 0xF6B5, 83}, {0x309D, 0xF6B2, 2}, {0x30A1, 0xF708, 86}, {0x30FE, 0xF6B1, 1},
                        {0xFF64, 0xFE51, 1}}},
        {.name = "euc_jis_2004", .lib = Lib::Iconv, .converter = "EUC-JISX0213",
         .refused = {{0x2014, 0x2014}, {0xFF5F, 0xFF60}, TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0xFF5F, 0x2985, 2}},
         .written_as = {{0x2015, 0x2014, 1}, {0x2985, 0xFF5F, 2}}},
        {.name = "euc_jisx0213", .lib = Lib::Iconv, .converter = "EUC-JISX0213",
         .refused = {{0x2014, 0x2014}, {0x4FF1, 0x4FF1}, {0x525D, 0x525D}, {0x541E, 0x541E}, {0x5653, 0x5653},
                     {0x59F8, 0x59F8}, {0x5C5B, 0x5C5B}, {0x5E77, 0x5E77}, {0x7626, 0x7626}, {0x7E6B, 0x7E6B},
                     {0x9B1C, 0x9B1C}, {0xFF5F, 0xFF60}, {0x20B9F, 0x20B9F}, TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0x9B1C, 0x9B1D, 1}, {0xFF5F, 0x2985, 2}},
         .written_as = {{0x2015, 0x2014, 1}, {0x2985, 0xFF5F, 2}, {0x9B1D, 0x9B1C, 1}}},
        {.name = "euc_jp", .lib = Lib::Iconv, .converter = "EUC-JP",
         .refused = {{0x80, 0x8D}, {0x90, 0x9F}, {0xFF5E, 0xFF5E}, TAGS},
         .read_as = {{0xFF5E, 0x7E, 1}}},
        {.name = "euc_kr", .lib = Lib::Iconv, .converter = "EUC-KR",
         .refused = {{0x80, 0x9F}, {0x20A9, 0x20A9}, {0x327E, 0x327E}, TAGS}},
        {.name = "gb18030", .lib = Lib::Icu, .converter = "gb18030",
         .read_as = {{0x1E3F, 0xE7C7, 1}, {0xE7C7, 0x1E3F, 1}},
         .written_as = {{0x1E3F, 0xE7C7, 1}, {0xE7C7, 0x1E3F, 1}}},
        {.name = "gb2312", .lib = Lib::Iconv, .converter = "EUC-CN", .refused = {TAGS}},
        {.name = "gbk", .lib = Lib::Iconv, .converter = "GBK",
         .refused = {{0x20AC, 0x20AC}, TAGS}},
        {.name = "hz", .lib = Lib::Icu, .converter = "HZ", .quirk = Quirk::HzModes,
         .refused = {{0xAD, 0xAD}, {0xB7, 0xB7}, {0x144, 0x144}, {0x148, 0x148}, {0x251, 0x251},
                     {0x261, 0x261}, {0x34F, 0x34F}, {0x61C, 0x61C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
                     {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2014, 0x2014}, {0x202A, 0x202E}, {0x2060, 0x206F},
                     {0x2170, 0x2179}, {0x3164, 0x3164}, {0xE000, 0xE467}, {0xE766, 0xE7BB}, {0xE7C7, 0xE7E1},
                     {0xE7FE, 0xE814}, {0xFE00, 0xFE0F}, {0xFE31, 0xFE31}, {0xFE33, 0xFE44}, {0xFEFF, 0xFEFF},
                     {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
                     {0xE0000, 0xE0FFF}},
         .read_as = {{0xB7, 0x30FB, 1}, {0x2014, 0x2015, 1}},
         .written_as = {{0x2015, 0x2014, 1}, {0x30FB, 0xB7, 1}}},
        {.name = "iso2022_jp", .lib = Lib::Iconv, .converter = "ISO-2022-JP", .escapes = "(B (J $@ $B",
         .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}}},
        {.name = "iso2022_jp_1", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
         .escapes = "(B (J $@ $B $(D", .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}, {0xFF5E, 0xFF5E}, TAGS},
         .read_as = {{0xFF5E, 0x7E, 1}}},
        {.name = "iso2022_jp_2", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
         .escapes = "(B (J $@ $B $A $(A $(C $(D .A .F N $)C",
         .sets = "$B $(D $(C $A", .forms = {{"$A", "$(A"}}, .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}, {0x80, 0x9A}, {0x9C, 0xA0}, {0xAB, 0xAB}, {0xB5, 0xB5}, {0xBB, 0xBB},
                     {0x37A, 0x37A}, {0x20AF, 0x20AF}, {0x327E, 0x327E}, TAGS}},
        {.name = "iso2022_jp_2004", .lib = Lib::Iconv, .converter = "ISO-2022-JP-3",
         .escapes = "(B $B $(Q $(P", .forms = {{"$(O", "$(Q"}}, .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}, {0x2014, 0x2014}, {0xFF5E, 0xFF60}, TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0xFF5E, 0x7E, 1}, {0xFF5F, 0x2985, 2}},
         .written_as = {{0x2985, 0xFF5F, 2}}},
        {.name = "iso2022_jp_3", .lib = Lib::Iconv, .converter = "ISO-2022-JP-3",
         .escapes = "(B $B $(O $(P", .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}, {0x2014, 0x2014}, {0x9B1C, 0x9B1C}, {0xFF5E, 0xFF60}, TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0xFF5E, 0x7E, 1}, {0xFF5F, 0x2985, 2}},
         .written_as = {{0x2985, 0xFF5F, 2}, {0x9B1D, 0x9B1C, 1}}},
        {.name = "iso2022_jp_ext", .lib = Lib::Iconv, .converter = "ISO-2022-JP-2",
         .escapes = "(B (J (I $@ $B $(D", .quirk = Quirk::JpSets,
         .refused = {{0x1B, 0x1B}, {0xFF5E, 0xFF5E}, TAGS},
         .read_as = {{0xFF5E, 0x7E, 1}}},
        {.name = "iso2022_kr", .lib = Lib::Iconv, .converter = "ISO-2022-KR", .escapes = "(B $(C $)C",
         .quirk = Quirk::KrHeader,
         .refused = {{0x0E, 0x0F}, {0x1B, 0x1B}, {0x327E, 0x327E}, TAGS}},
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
        {.name = "johab", .lib = Lib::Iconv, .converter = "JOHAB",
         .refused = {{0x20A9, 0x20A9}, {0x327E, 0x327E}, TAGS},
         .read_as = {{0x20A9, 0x5C, 1}},
         .written_as = {{0x5C, 0x20A9, 1}}},
        {"koi8-r", Lib::Iconv, "KOI8-R", Shape::Table},
        {"koi8-t", Lib::Iconv, "KOI8-T", Shape::Table},
        {"koi8-u", Lib::Iconv, "KOI8-U", Shape::Table},
        {"kz1048", Lib::Iconv, "RK1048", Shape::Table},
        {"mac-cyrillic", Lib::Icu, "x-mac-cyrillic", Shape::Table},
        {"mac-greek", Lib::Icu, "x-mac-greek", Shape::Table},
        {"mac-iceland", Lib::Iconv, "MAC-IS", Shape::Table,
         {{0xA0, 0xDD}, {0xC6, 0x2206}, {0xD0, 0x2013}, {0xD1, 0x2014}, {0xD7, 0x25CA}, {0xDB, 0x20AC},
          {0xDC, 0xD0}, {0xDD, 0xF0}, {0xE0, 0xFD}, {0xF0, 0xF8FF}, {0xF6, 0x2C6}, {0xF7, 0x2DC}}},
        {"mac-latin2", Lib::Iconv, "MAC-CENTRALEUROPE", Shape::Table},
        {"mac-roman", Lib::Icu, "macintosh", Shape::Table},
        {"mac-turkish", Lib::Icu, "x-mac-turkish", Shape::Table},
        {"ptcp154", Lib::Iconv, "PT154", Shape::Table},
        {.name = "shift_jis", .lib = Lib::Iconv, .converter = "SJIS",
         .refused = {{0xFFE0, 0xFFE2}, TAGS},
         .read_as = {{0xA5, 0x5C, 1}, {0x203E, 0x7E, 1}}},
        {.name = "shift_jis_2004", .lib = Lib::Iconv, .converter = "SHIFT_JISX0213",
         .refused = {{0x2014, 0x2014}, {0xFF3C, 0xFF3C}, {0xFF5E, 0xFF60}, TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0xFF3C, 0x5C, 1}, {0xFF5E, 0x7E, 1}, {0xFF5F, 0x2985, 2}},
         .written_as = {{0x5C, 0xFF3C, 1}, {0x7E, 0xFF5E, 1}, {0x2015, 0x2014, 1}, {0x2985, 0xFF5F, 2}}},
        {.name = "shift_jisx0213", .lib = Lib::Iconv, .converter = "SHIFT_JISX0213",
         .refused = {{0x2014, 0x2014}, {0x4FF1, 0x4FF1}, {0x525D, 0x525D}, {0x541E, 0x541E}, {0x5653, 0x5653},
                     {0x59F8, 0x59F8}, {0x5C5B, 0x5C5B}, {0x5E77, 0x5E77}, {0x7626, 0x7626}, {0x7E6B, 0x7E6B},
                     {0x9B1C, 0x9B1C}, {0xFF3C, 0xFF3C}, {0xFF5E, 0xFF60}, {0x20B9F, 0x20B9F},
                     TAGS},
         .read_as = {{0x2014, 0x2015, 1}, {0x9B1C, 0x9B1D, 1}, {0xFF3C, 0x5C, 1}, {0xFF5E, 0x7E, 1},
                     {0xFF5F, 0x2985, 2}},
         .written_as = {{0x5C, 0xFF3C, 1}, {0x7E, 0xFF5E, 1}, {0x2015, 0x2014, 1}, {0x2985, 0xFF5F, 2},
                        {0x9B1D, 0x9B1C, 1}}},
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
    return table;
}

const Codec* find_codec(const QString& name)
{
    for (const Codec& codec : codecs())
        if (name == QLatin1String(codec.name))
            return &codec;
    return nullptr;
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

// ---- Converters -------------------------------------------------------------------------------

// What a converter gives back: the result, or the first character it could not write.
struct Converted {
    bool ok = false;
    char32_t bad = NO_CHAR;
};

const char* native_utf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

char32_t char_at(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return NO_CHAR;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Runs iconv over all of `in` and then flushes the shift state, growing `out` as needed.
// Returns the input offset where it failed, or -1.
qsizetype run_iconv(iconv_t cd, QByteArrayView in, QByteArray& out)
{
    char* src = const_cast<char*>(in.data());
    size_t src_left = size_t(in.size());
    qsizetype used = 0;
    out.resize(in.size() * 2 + 32);
    bool flushing = false;
    for (;;) {
        char* dst = out.data() + used;
        size_t dst_left = size_t(out.size() - used);
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                            : iconv(cd, &src, &src_left, &dst, &dst_left);
        used = dst - out.data();
        if (r == size_t(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (r != 0)  // an invalid or incomplete sequence, or a conversion that loses something
            return src - in.data();
        if (flushing)
            break;
        flushing = true;
    }
    out.resize(used);
    return -1;
}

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
    if (failed >= 0)
        return {false, char_at(text, failed / 2)};
    return {true};
}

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
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        text.resize(n);
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c.cnv);
        n = ucnv_toUChars(c.cnv, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), bytes.data(),
                          int32_t(bytes.size()), &status);
    }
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
        int8_t length = 4;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(c.cnv, bad, &length, &ignored);
        return {false,
                length > 0 ? char_at(QStringView(reinterpret_cast<const QChar*>(bad), length), 0) : NO_CHAR};
    }
    out.resize(n);
    return {true};
}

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
    for (const BytePatch& patch : codec.patches)
        table.chars[patch.byte] = patch.ch;
    for (int b = 0; b < 256; ++b)
        if (table.chars[b] != NO_CHAR)
            table.bytes.insert(table.chars[b], (unsigned char)b);
    return table;
}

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

std::optional<QString> table_decode(const Codec& codec, QByteArrayView bytes)
{
    const ByteTable& table = byte_table(codec);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char byte : bytes) {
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
        const char32_t ch = char_at(text, i);
        const auto it = table.bytes.constFind(ch);
        if (it == table.bytes.constEnd())
            return {false, ch};
        out[n++] = char(*it);
    }
    out.resize(n);
    return {true};
}

// ---- Differences from the converter -----------------------------------------------------------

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

// ---- ISO 2022 and HZ --------------------------------------------------------------------------

// The escape sequence whose ESC is at `i`: its intermediate bytes and final byte, without the ESC.
QByteArrayView escape_at(QByteArrayView bytes, qsizetype i)
{
    qsizetype end = i + 1;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2f)
        ++end;
    return bytes.sliced(i + 1, std::min(end + 1, bytes.size()) - (i + 1));
}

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

bool read_escapes_valid(const Codec& codec, QByteArrayView bytes)
{
    return codec.quirk == Quirk::HzModes ? hz_tildes_valid(bytes) : escapes_allowed(codec, bytes);
}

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

void mend_hz_modes(QByteArray& bytes)
{
    if (bytes.startsWith("~}"))
        bytes.remove(0, 2);
    bool in_gb = false;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '~')
            continue;
        if (bytes[i + 1] == '{')
            in_gb = true;
        else if (bytes[i + 1] == '}')
            in_gb = false;
        ++i;
    }
    if (in_gb)
        bytes.append("~}");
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
    return fits ? code : QByteArray();
}

// The unit as Python writes it, in the first set of the codec that holds its character: ASCII for
// what JIS X 0201 Roman shares with ASCII, JIS X 0208 for what JIS X 0213 plane 1 shares with it,
// and for ISO-2022-JP-2 the first of the codec's `sets`.
Unit python_unit(const Codec& codec, const Unit& unit)
{
    const auto first = (unsigned char)unit.bytes[0];
    if (unit.set == "(J" && first != 0x5C && first != 0x7E)
        return {"(B", unit.bytes};
    if ((unit.set == "$(O" || unit.set == "$(Q") && unit.bytes.size() == 2 &&
        jis0208_same(first, (unsigned char)unit.bytes[1]))
        return {"$B", unit.bytes};
    const SetConverter* from = set_converter(unit.set);
    const auto ch = codec.sets && from ? unit_char(*from, unit.bytes) : std::nullopt;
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

// glibc stays in a character set while the next character fits it; Python takes for every character
// the first set of the codec that holds it and designates only on a change. glibc's units are written
// again the way Python writes them.
QByteArray python_designations(const Codec& codec, QByteArrayView bytes)
{
    DesignatingWriter writer;
    QHash<QByteArray, Unit> moved;  // the same characters come back often
    QByteArray g0 = "(B", g2;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QByteArray set = g0;
        QByteArrayView unit;
        if (bytes[i] == '\x1b') {
            const QByteArray sequence = escape_at(bytes, i).toByteArray();
            i += sequence.size();
            if (sequence != "N" || i + 1 >= bytes.size()) {
                (sequence.startsWith('.') ? g2 : g0) = sequence;
                continue;
            }
            set = g2;
            unit = bytes.sliced(++i, 1);
        } else {
            const auto byte = (unsigned char)bytes[i];
            const bool control = byte < 0x21 || byte == 0x7f;  // white space and controls are ASCII
            const bool wide = !control && g0.startsWith('$') && i + 1 < bytes.size();
            set = control ? QByteArray("(B") : g0;
            unit = bytes.sliced(i, wide ? 2 : 1);
            i += wide ? 1 : 0;
        }
        if (!may_move(codec, set)) {
            writer.write(set, unit);
            continue;
        }
        const QByteArray key = set + ' ' + unit.toByteArray();
        auto it = moved.constFind(key);
        if (it == moved.constEnd())
            it = moved.insert(key, python_unit(codec, {set, unit.toByteArray()}));
        writer.write(it->set, it->bytes);
    }
    return writer.finish();
}

void mend_written(const Codec& codec, QByteArray& bytes)
{
    if (codec.quirk == Quirk::KrHeader)
        mend_kr_header(bytes);
    else if (codec.quirk == Quirk::HzModes)
        mend_hz_modes(bytes);
    else if (codec.quirk == Quirk::JpSets)
        bytes = python_designations(codec, bytes);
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

// ---- Byte-order marks -------------------------------------------------------------------------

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
    return {QByteArray("\xff\xfe\0\0", 4), QByteArray("\0\0\xfe\xff", 4), "UTF-32LE", "UTF-32BE"};
}

bool little_endian_platform()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

// A leading mark picks the byte order and is taken away; without one the platform's order holds.
std::optional<QString> bom_decode(const Codec& codec, QByteArrayView bytes)
{
    const BomForm form = bom_form(codec);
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
    if (result.ok)
        out.prepend(little ? form.little_mark : form.big_mark);
    return result;
}

// ---- Dispatch ---------------------------------------------------------------------------------

std::optional<QString> decode_with(const Codec& codec, QByteArrayView bytes)
{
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
        mend_written(codec, out);
    if (result.ok && !escapes_allowed(codec, out))
        result = {false, NO_CHAR};
    if (!result.ok && result.bad != NO_CHAR)
        result.bad = translate_back(codec.written_as, result.bad);
    return result;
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
