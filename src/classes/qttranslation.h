#pragma once
// Qt's own texts (file dialogs, standard buttons, line-edit menus of Qt's dialogs) in the
// interface language: Qt's translation catalogue for that language, loaded in place of the last.
#include <QString>

namespace tavri {

// The name of Qt's catalogue for interface language `code` ("qtbase_de"); empty for English and
// for a language Qt ships none for.
QString qt_catalogue_name(const QString& code);
// Installs Qt's catalogue for `code` in the application, replacing the one installed before;
// widgets that show Qt's texts follow at once. False when the catalogue is wanted but missing.
bool load_qt_translation(const QString& code);

}  // namespace tavri
