#pragma once
// The embedded module `tavri`: what an extension's `main(ide)` receives and can do.
#include <pybind11/pybind11.h>

#include <QString>

class ExtensionHost;

namespace tavri::ext {

// Registers the module with the interpreter; called before the interpreter starts.
void link_tavri_module();
// The `ide` object handed to the entry point of the extension `name`.
pybind11::object make_ide(ExtensionHost* host, const QString& name);

}  // namespace tavri::ext
