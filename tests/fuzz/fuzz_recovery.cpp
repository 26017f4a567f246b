// The readers of recovery entries and save backups (a text header, then the bytes).
// Input: one byte choosing the reader, then the entry's bytes.
// Checks: no crash on a damaged, truncated or hostile header; what is read is encoded again to
// bytes that read back to the same entry.
#include "fuzzsupport.h"
#include "recovery.h"

using namespace tavri;

namespace {

bool same(const RecoveryEntry& a, const RecoveryEntry& b)
{
    return a.file == b.file && a.encoding == b.encoding && a.time == b.time && a.disk_size == b.disk_size
           && a.disk_mtime_ms == b.disk_mtime_ms && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    fuzz::Input input(data, size);
    const bool backup = input.byte() & 1;
    const QByteArray bytes = input.rest();
    QString error;
    if (backup) {
        const auto read = decode_save_backup(bytes, &error);
        if (!read) {
            FUZZ_CHECK(!error.isEmpty(), QString());
            return 0;
        }
        const auto again = decode_save_backup(encode_save_backup(*read), &error);
        FUZZ_CHECK(again && again->file == read->file && again->time == read->time
                       && again->old_bytes == read->old_bytes && again->new_bytes == read->new_bytes,
                   error);
        return 0;
    }
    const auto entry = decode_recovery_entry(bytes, &error);
    if (!entry) {
        FUZZ_CHECK(!error.isEmpty(), QString());
        return 0;
    }
    const auto again = decode_recovery_entry(encode_recovery_entry(*entry), &error);
    FUZZ_CHECK(again && same(*again, *entry), error);
    return 0;
}
