#pragma once
// The converters behind the codec table: glibc's iconv and ICU, run over a whole buffer; and the
// shapes built on them: single-byte tables and the Unicode forms with a byte-order mark.
#include "textcodec_internal.h"

namespace tavri::textcodec {

std::optional<QString> iconv_decode(const char* converter, QByteArrayView bytes);
Converted iconv_encode(const char* converter, QStringView text, QByteArray& out);
std::optional<QString> converter_decode(Lib lib, const char* converter, QByteArrayView bytes);
Converted converter_encode(Lib lib, const char* converter, QStringView text, QByteArray& out);
// Whether the row's converter is there to open on this machine.
bool converter_available(const Codec& codec);

// Shape::Table: every byte by one table, read from the converter once and patched.
std::optional<QString> table_decode(const Codec& codec, QByteArrayView bytes);
Converted table_encode(const Codec& codec, QStringView text, QByteArray& out);

// Shape::Bom
std::optional<QString> bom_decode(const Codec& codec, QByteArrayView bytes);
Converted bom_encode(const Codec& codec, QStringView text, QByteArray& out);

}  // namespace tavri::textcodec
