#pragma once
// What the extension host's files share about the embedded interpreter: text conversion, the
// short reason of a Python exception, and the guard that keeps Python on the GUI thread.
#include <pybind11/pybind11.h>

#include <QString>

// pybind11 keeps its types hidden; classes that hold Python objects are hidden the same way.
#if defined(__GNUC__) && !defined(_WIN32)
#define TAVRI_PY_HIDDEN __attribute__((visibility("hidden")))
#else
#define TAVRI_PY_HIDDEN
#endif

namespace tavri::ext {

namespace py = pybind11;

inline QString to_qstring(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string to_std(const QString& text)
{
    return text.toStdString();
}

// "Type: message (file, line N)" for the exception being handled; the innermost frame of the
// traceback names the place.
QString describe(const py::error_already_set& error);

// Raises RuntimeError in the calling Python code unless it runs on the GUI thread.
void require_gui_thread();

// The entry point stored for `name` by the loader; None when it has none.
py::object entry_point(const QString& name);

}  // namespace tavri::ext
