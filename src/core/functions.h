#pragma once
#include "languageregistry.h"

#include <QString>
#include <QStringList>

namespace tavri {

// The folder of the resources: the executable's folder unless set otherwise (tests point it
// at the build's bin folder).
QString resource_folder();
void set_resource_folder(const QString& folder);
// The folder of the running executable, known before the application object exists.
QString executable_folder(const char* argv0);
// `relative` joined to the resource folder; an absolute path comes back unchanged.
QString resource_path(const QString& relative);

// Filter texts for the file dialogs: "All Files (*.*)", then one entry per language.
QStringList update_filters(const LanguageRegistry& registry);

}  // namespace tavri
