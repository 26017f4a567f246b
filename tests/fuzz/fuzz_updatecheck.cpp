// The update check's reading of an answer.
// Input: the running version, a NUL, then the answer's body.
// Checks: no crash; the answer is Newer exactly when both read as versions and the answer's is
// higher, NotNewer when both read and it is not, Unreadable otherwise; the order of versions is
// antisymmetric.
#include "fuzzsupport.h"
#include "version.h"

using namespace tavri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    fuzz::Input input(data, size);
    const QString current = QString::fromUtf8(input.until('\0'));
    const QString body = QString::fromUtf8(input.rest());
    const UpdateAnswer answer = judge_update_answer(current, body);
    const auto ours = parse_version(current);
    const auto theirs = parse_version(body);
    if (!ours || !theirs) {
        FUZZ_CHECK(answer == UpdateAnswer::Unreadable, body);
        return 0;
    }
    const int order = compare_versions(*theirs, *ours);
    FUZZ_CHECK((order > 0) == (compare_versions(*ours, *theirs) < 0), body);
    FUZZ_CHECK((order == 0) == (compare_versions(*ours, *theirs) == 0), body);
    FUZZ_CHECK(answer == (order > 0 ? UpdateAnswer::Newer : UpdateAnswer::NotNewer), current + " / " + body);
    QStringList parts;
    for (quint64 part : *theirs)
        parts << QString::number(part);
    FUZZ_CHECK(parse_version(parts.join('.')) == theirs, body);
    return 0;
}
