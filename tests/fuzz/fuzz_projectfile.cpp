// The project file reader, on a real file.
// Checks: no crash; a file it refuses gets a reason naming it; a record it reads is written back
// as one ASCII line that reads back to the same record.
#include "fuzzsupport.h"
#include "projectfile.h"

#include <QFile>

using namespace tavri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = fuzz::scratch_folder(QStringLiteral("project"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(project_file_path(folder));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(), file.errorString());
    file.close();

    QString error;
    const std::optional<Json> record = read_project_file(folder, &error);
    if (!record) {
        FUZZ_CHECK(error.contains(project_file_path(folder)), error);
        return 0;
    }
    FUZZ_CHECK(project_member(*record, "name").has_value(), QString::fromUtf8(bytes));
    project_git_flag(*record);
    const QByteArray written = project_file_bytes(*record);
    for (char c : written)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80, QString::fromUtf8(written));
    FUZZ_CHECK(write_project_file(folder, *record, &error), error);
    const std::optional<Json> again = read_project_file(folder, &error);
    FUZZ_CHECK(again && *again == *record, QString::fromUtf8(written));
    return 0;
}
