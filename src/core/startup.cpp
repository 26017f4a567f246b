#include "startup.h"

#include "defaults.h"
#include "fileops.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavri {

StyleTable load_styles(const QString& folder)
{
    StyleTable table;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString name = info.fileName();
        if (!info.isFile() || !name.endsWith(QLatin1String(".qss")))
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromLocal8Bit(file.readAll());
        // Qt looks for a sheet's images in the working folder; "./" names the sheet's own.
        text.replace(QLatin1String("url(\"./"), QLatin1String("url(\"") + dir.absolutePath() + QLatin1Char('/'));
        table.append({name.chopped(4), text});
    }
    return table;
}

StyleTable& style()
{
    static StyleTable table;
    return table;
}

QString style_text(const QString& name, bool* found)
{
    for (const auto& [style_name, text] : style()) {
        if (style_name == name) {
            if (found)
                *found = true;
            return text;
        }
    }
    if (found)
        *found = false;
    return {};
}

bool write_default_rule_file(const QString& config, const QString& file_name, QString* error)
{
    return write_file_atomically(config + QStringLiteral("/highlights/") + file_name,
                                 default_rule_text(file_name).toLocal8Bit(), error);
}

QStringList prepare_config_folder(const QString& config)
{
    QStringList problems;
    for (const char* folder : {"/extensions/", "/highlights/"}) {
        const QString path = config + QLatin1String(folder);
        if (!QDir(path).exists() && !QDir().mkpath(path))
            problems.append(QStringLiteral("Cannot create the folder %1").arg(path));
    }
    for (const QString& name : DEFAULT_RULE_FILES()) {
        QString error;
        if (!QFileInfo::exists(config + QStringLiteral("/highlights/") + name)
            && !write_default_rule_file(config, name, &error))
            problems.append(error);
    }
    return problems;
}

QString clean_argument(const QString& argument, const QString& base)
{
    QString path = to_slashes(argument);
    const QDir folder(base);
    if (!QFileInfo::exists(folder.absoluteFilePath(path)))
        path.remove(QLatin1Char('"'));
    // An empty argument stays empty rather than naming the folder itself.
    return path.isEmpty() ? path : QDir::cleanPath(folder.absoluteFilePath(path));
}

ArgumentKind classify_argument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return ArgumentKind::Ignored;
    if (path.endsWith(QLatin1String(".tavriproject")))
        return ArgumentKind::Project;
    if (path.endsWith(QLatin1String(".hl")))
        return ArgumentKind::RuleFile;
    return ArgumentKind::File;
}

QString highlight_maker_title(const QString& path)
{
    return file_name_of(path) + QStringLiteral(" - Tavri highlight maker");
}

}  // namespace tavri
