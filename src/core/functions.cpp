#include "functions.h"

#include <QCoreApplication>
#include <QDir>

namespace tavri {

namespace {
QString& resource_folder_override()
{
    static QString folder;
    return folder;
}
}  // namespace

QString resource_folder()
{
    if (!resource_folder_override().isEmpty())
        return resource_folder_override();
    return QCoreApplication::applicationDirPath();
}

void set_resource_folder(const QString& folder)
{
    resource_folder_override() = folder;
}

QString resource_path(const QString& relative)
{
    if (QDir::isAbsolutePath(relative))
        return relative;
    return resource_folder() + QLatin1Char('/') + relative;
}

QStringList update_filters(const LanguageRegistry& registry)
{
    QStringList filters{QStringLiteral("All Files (*.*)")};
    for (const LanguageEntry& entry : registry.entries())
        filters.append(entry.name + QStringLiteral(" Files (*.")
                       + entry.record.file_formats.join(QStringLiteral(" *.")) + QLatin1Char(')'));
    return filters;
}

}  // namespace tavri
