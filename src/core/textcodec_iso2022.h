#pragma once
// ISO 2022 and HZ: the escape sequences a codec allows, and the converter's output mended into the
// form Python writes.
#include "textcodec_internal.h"

namespace tavri::textcodec {

// Whether every escape sequence in `bytes` is one the codec allows.
bool escapes_allowed(const Codec& codec, QByteArrayView bytes);
// Whether `bytes` holds only escapes (or HZ tildes) the codec reads.
bool read_escapes_valid(const Codec& codec, QByteArrayView bytes);
// The converter's output for the text `written` written again as the codec writes it.
void mend_written(const Codec& codec, QByteArray& bytes, QStringView written);
// Escape sequences of the codec's form put into the converter's form, for reading.
QByteArray in_converter_forms(const Codec& codec, QByteArrayView bytes);

}  // namespace tavri::textcodec
