/*
 * Checks a virtual environment by its files alone, then swaps its site-packages folder into
 * Python's sys.path. choose_environment() goes through use_environment(), which goes through
 * check_environment(), and stores the folder only when no step reports an error. The folder last
 * added is remembered, so a later choice takes away that entry and leaves the others on the path.
 */
#include "extensionenv.h"

#include "extensionloader.h"
#include "pythonsupport.h"
#include "settings.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>


namespace tavri::ext {

namespace {

// Exactly the text appended to sys.path, needed to find that entry again; empty while nothing is
// added.
QString added_folder;

// "version = 3.11.2" (or version_info, as some tools write it): the major.minor it names.
QString configured_version(const QString& cfg_path)
{
    QFile file(cfg_path);
    // A pyvenv.cfg is a few lines; anything large is not one.
    if (!QFileInfo(cfg_path).isFile() || QFileInfo(cfg_path).size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    // The multiline option lets "^" match at each line, as the key need not come first. "version =
    // 3.11.2" captures 3 and 11, giving "3.11"; the first matching line wins.
    static const QRegularExpression line(QStringLiteral(R"(^\s*version(?:_info)?\s*=\s*(\d+)\.(\d+))"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1) + u'.' + match.captured(2) : QString();
}

QString site_packages_of(const QString& folder, const QString& version)
{
#ifdef Q_OS_WIN
    Q_UNUSED(version);
    return folder + QStringLiteral("/Lib/site-packages");
#else
    return folder + QStringLiteral("/lib/python") + version + QStringLiteral("/site-packages");
#endif
}

}  // namespace

EnvironmentCheck check_environment(const QString& folder, int major, int minor, const QString& code)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString cfg = root + QStringLiteral("/pyvenv.cfg");
    // The tests go from the general to the particular, so the message names the first thing that
    // is wrong.
    if (!QFileInfo(cfg).isFile())
        return {{}, text("not_venv", code).arg(folder)};
    const QString wanted = QStringLiteral("%1.%2").arg(major).arg(minor);
    const QString made_for = configured_version(cfg);
    if (made_for != wanted)
        return {{}, text("venv_version", code).arg(folder, made_for.isEmpty() ? QStringLiteral("?") : made_for, wanted)};
    const QString site = site_packages_of(root, wanted);
    if (!QFileInfo(site).isDir())
        return {{}, text("venv_no_site", code).arg(folder, wanted)};
    return {site, {}};
}

QString use_environment(const QString& folder, const QString& code)
{
    QString site;
    if (!folder.isEmpty()) {
        const EnvironmentCheck check = check_environment(folder, PY_MAJOR_VERSION, PY_MINOR_VERSION, code);
        if (!check.error.isEmpty())
            return check.error;
        site = check.site_packages;
    }
    // Without Python (started without extensions) the choice is only checked; it counts next time.
    if (!python_started())
        return {};
    try {
        py::list path = py::module_::import("sys").attr("path");
        if (!added_folder.isEmpty()) {
            const py::str old(added_folder.toStdString());
            // remove() takes out one occurrence and raises an error when there is none, so each
            // round asks first.
            while (path.contains(old))
                path.attr("remove")(old);
        }
        // Cleared before the append: should that fail, the remembered folder still agrees with the
        // path.
        added_folder.clear();
        if (!site.isEmpty()) {
            // Last: the standard library and the extension folder are never hidden by a package.
            path.append(py::str(site.toStdString()));
            added_folder = site;
        }
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return {};
}

QString environment_in_use()
{
    // This is the site-packages folder, not the environment's root that stored_environment()
    // gives, and it stays empty while Python is not started.
    return added_folder;
}

QString stored_environment()
{
    return read_text(*open_group(QStringLiteral("Settings")), QLatin1String(ENVIRONMENT_SETTING));
}

QString choose_environment(const QString& folder, const QString& code)
{
    // Checked before it is stored: a folder that is no usable environment changes nothing.
    const QString error = use_environment(folder, code);
    if (!error.isEmpty())
        return error;
    auto settings = open_group(QStringLiteral("Settings"));
    // An empty folder is stored as well, which records the choice of no environment.
    settings->setValue(QLatin1String(ENVIRONMENT_SETTING), folder);
    settings->sync();
    return {};
}

}  // namespace tavri::ext
