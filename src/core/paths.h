#pragma once
// Path rules in one place: paths are text with "/" as separator wherever they enter.
#include <QString>
#include <QStringList>

namespace tavri {

// `path` with every "\" made "/".
QString to_slashes(const QString& path);
// The folder part of "/"-separated `path`: "/a/b" for "/a/b/c.py", "/" for "/c.py", "C:/" for
// "C:/c.py", empty for a bare name.
QString folder_of(const QString& path);
// The last component of "/"-separated `path`.
QString file_name_of(const QString& path);
// `name` inside `folder`, with one "/" between them: "/a/b" for "/a" and "b", "/b" for "/" and "b";
// `name` alone for an empty folder.
QString join_path(const QString& folder, const QString& name);
// What decides a file's language: the text after the last ".", or the whole path when it holds none.
QString file_extension(const QString& path);
// `path` and each folder that holds it, the outermost first: "/", "/a", "/a/b.py" for "/a/b.py";
// "C:/", "C:/a" for "C:/a".
QStringList path_and_ancestors(const QString& path);

// `text` for a tab, a menu item or a button, where "&" would mark a shortcut key: shown as it is.
QString as_label(const QString& text);

}  // namespace tavri
