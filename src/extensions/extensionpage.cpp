/*
 * Stacks an extension's widgets above a closing stretch and passes each language change to its
 * callback through the host's guard.
 */
#include "extensionpage.h"

#include "extensionhost.h"

ExtensionPage::ExtensionPage(ExtensionHost* host, const QString& extension) : extension(extension), host(host)
{
    layout_ = new QVBoxLayout(this);
    layout_->addStretch(0);
}

ExtensionPage::~ExtensionPage() = default;

void ExtensionPage::select_language(const QString& code)
{
    if (!host || !language_callback || language_callback.is_none())
        return;
    // A copy keeps the callable alive if the callback replaces or clears `language_callback` while
    // it runs.
    const pybind11::object callback = language_callback;
    host->guard(extension, [&] { callback(code.toStdString()); });
}

void ExtensionPage::add_widget(QWidget* widget, bool grow)
{
    widget->setParent(this);
    // Before the closing stretch, which takes the height nothing else wants.
    layout_->insertWidget(layout_->count() - 1, widget, grow ? 1 : 0);
}
