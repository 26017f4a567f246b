#pragma once
// A page that an extension adds to the extension panel: its widgets top to bottom, and the
// language hook the main window calls on every change of interface language.
#include "pythonsupport.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

class ExtensionHost;

class TAVRI_PY_HIDDEN ExtensionPage : public QWidget {
    Q_OBJECT

public:
    ExtensionPage(ExtensionHost* host, const QString& extension);
    ~ExtensionPage() override;

    // Calls the extension's `select_language` callback, when it set one, with `code`.
    Q_INVOKABLE void select_language(const QString& code);
    // Places `widget` below the others; `grow` lets it take the page's spare height.
    void add_widget(QWidget* widget, bool grow = false);

    QString extension;
    QPointer<ExtensionHost> host;
    pybind11::object language_callback;

private:
    QVBoxLayout* layout_;
};
