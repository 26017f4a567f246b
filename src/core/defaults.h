#pragma once
// Program-wide constants and the values computed once at start-up.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavri {

inline const QString VERSION = QStringLiteral("1.1.0");

// The user's home folder with "/" separators; computed on first use.
const QString& USER();
// USER() + "/.Tavri": the configuration folder.
const QString& CONFIG_PATH();
// CONFIG_PATH() + "/" + name.
QString config_item(const QString& name);
// The folder of the rule files in configuration folder `config`, and rule file `name` in it.
QString rule_folder(const QString& config);
QString rule_file_path(const QString& config, const QString& name);

// Interface languages: display name → code, in the order the settings offer them.
const QList<QPair<QString, QString>>& LANGUAGES();

// The text-encoding names offered by the settings, in order.
const QStringList& ENCODINGS();

// The default rule sets, one entry per line, no line end after the last.
extern const QString DEFAULT_RULES_PYTHON;
extern const QString DEFAULT_RULES_HTML;
extern const QString DEFAULT_RULES_JSON;
extern const QString DEFAULT_RULES_PHP;
// File names of the default rule files, in the order they are written.
const QStringList& DEFAULT_RULE_FILES();
// The default text of "python.hl", "html.hl", "json.hl" or "php.hl"; empty for any other name.
QString default_rule_text(const QString& file_name);

}  // namespace tavri
