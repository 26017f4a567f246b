#pragma once
// The virtual environment whose packages extensions may import. The interpreter starts isolated,
// without `site`: of all the machine's Python packages only this environment's site-packages
// folder joins the import path, after the standard library and the extension folder.
#include <QString>

namespace tavri::ext {

// The settings key (group "Settings") that names the environment's folder; empty or absent for none.
inline constexpr char ENVIRONMENT_SETTING[] = "Extension environment";

struct EnvironmentCheck {
    // The folder to import from; empty when the environment cannot be used.
    QString site_packages;
    // Why not, in the interface language; empty when it can.
    QString error;
};

// Checks `folder` as a virtual environment for Python `major`.`minor`: it holds pyvenv.cfg, made
// for that version, and the site-packages folder of that version. No Python needed.
EnvironmentCheck check_environment(const QString& folder, int major, int minor, const QString& code);

// Makes the site-packages of environment `folder` the one outside folder on the import path,
// in place of the one before; an empty `folder` takes that away. A folder that fails the check
// changes nothing and its reason is returned; empty on success. Needs Python started.
QString use_environment(const QString& folder, const QString& code);
// The site-packages folder on the import path now; empty when none.
QString environment_in_use();

// The environment's folder as the settings name it; empty for none.
QString stored_environment();
// Makes `folder` (empty: none) the environment: checked, put on the import path and stored. One
// that fails the check changes nothing and its reason is returned; empty on success.
QString choose_environment(const QString& folder, const QString& code);

}  // namespace tavri::ext
