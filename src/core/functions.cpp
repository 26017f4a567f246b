#include "functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString executable_folder(const char* argv0)
{
#ifdef Q_OS_LINUX
    // Links on the PATH point at the installed program; its own folder holds the resources.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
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
