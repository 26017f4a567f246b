/*
 * Cuts and joins paths as plain text, without asking the file system. The splitting functions look
 * for "/" only, so a path that may hold "\" has to go through to_slashes first. folder_of and
 * path_and_ancestors share root_length, which keeps "/" and "C:/" whole where a plain cut at the
 * slash would lose it.
 */
#include "paths.h"

#include <algorithm>

namespace tavri {

namespace {

// The length of the root that `path` starts with: "/" or a drive with its slash ("C:/").
qsizetype root_length(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return 1;
    if (path.size() >= 3 && path[0].isLetter() && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('/'))
        return 3;
    return 0;
}

}  // namespace

QString to_slashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString folder_of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // The root keeps its slash: the folder of "/c.py" is "/", not "".
    return path.left(std::max(slash, root_length(path)));
}

QString file_name_of(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString join_path(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString file_extension(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

QStringList path_and_ancestors(const QString& path)
{
    QStringList paths;
    const qsizetype root = root_length(path);
    if (root > 0)
        paths.append(path.left(root));
    // For "/a/b.py" the root is 1 long, so the search finds the slash at 2 and adds "/a"; the
    // whole path follows below. The test against root skips a doubled slash right after the root.
    for (qsizetype slash = path.indexOf(QLatin1Char('/'), root); slash >= 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1))
        if (slash > root)
            paths.append(path.left(slash));
    if (path.size() > root && !path.endsWith(QLatin1Char('/')))
        paths.append(path);
    return paths;
}

QString as_label(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace tavri
