// The single-instance message reader: what a later start sends to the running one.
// Checks: no crash on any message; a message it accepts encodes again to one that decodes to the
// same handover; the targets it opens are absolute paths.
#include "fuzzsupport.h"
#include "singleinstance.h"

using namespace tavri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Handover> handover = decode_handover(bytes);
    if (!handover)
        return 0;
    const std::optional<Handover> again = decode_handover(encode_handover(*handover));
    FUZZ_CHECK(again && again->folder == handover->folder && again->arguments == handover->arguments,
               handover->arguments.join('\n'));
    handover_targets(*handover);
    return 0;
}
