// The language registry's reader, on a real languages.json.
// Checks: no crash; the built-in languages are always there afterwards; a file it cannot use is
// left byte for byte as it was; a file it uses is rewritten (when built-ins were missing) into one
// that loads again to the same records without another rewrite.
#include "fuzzsupport.h"
#include "languageregistry.h"

#include <QFile>

using namespace tavri;

namespace {

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString config = fuzz::scratch_folder(QStringLiteral("registry"));
    const QString path = config + QStringLiteral("/languages.json");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(), file.errorString());
    file.close();

    LanguageRegistry registry;
    const RegistryLoadReport report = registry.load(path, config);
    for (const LanguageEntry& builtin : LanguageRegistry::builtin_entries(config))
        FUZZ_CHECK(registry.contains(builtin.name), builtin.name);
    if (!report.file_usable) {
        FUZZ_CHECK(read_all(path) == bytes, report.problems.join('\n'));
        FUZZ_CHECK(registry.file_refused && !report.problems.isEmpty(), QString::fromUtf8(bytes));
        return 0;
    }
    FUZZ_CHECK(report.problems.isEmpty(), report.problems.join('\n'));
    if (report.rewrites == 0)
        FUZZ_CHECK(read_all(path) == bytes, QString::fromUtf8(bytes));

    LanguageRegistry again;
    const RegistryLoadReport second = again.load(path, config);
    FUZZ_CHECK(second.file_usable && second.rewrites == 0, second.problems.join('\n'));
    FUZZ_CHECK(again.names() == registry.names(), again.names().join(','));
    for (const LanguageEntry& entry : registry.entries())
        FUZZ_CHECK(again.find(entry.name) && *again.find(entry.name) == entry.record, entry.name);
    return 0;
}
