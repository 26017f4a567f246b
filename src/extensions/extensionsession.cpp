#include "extensionsession.h"

#include "extensionenv.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "extensionpage.h"
#include "extensionssettings.h"
#include "texts.h"
#include "windowface.h"

#include <QTabWidget>

ExtensionSession::ExtensionSession(WindowFace& window) : QObject(window.extension_list()), window_(window)
{
    ExtensionsSettings* list = window.extension_list();
    connect(list, &ExtensionsSettings::reload_wanted, this, &ExtensionSession::reload);
    connect(list, &ExtensionsSettings::environment_wanted, this, &ExtensionSession::choose_environment);
}

void ExtensionSession::start(WindowFace& window)
{
    auto session = new ExtensionSession(window);
    session->host_ = ExtensionHost::start_extensions(window);
}

void ExtensionSession::reload()
{
    // The old host goes first: with it go the extensions' callbacks and timers, and every handle
    // they kept of this window raises from now on.
    delete host_;
    QTabWidget* panel = window_.extension_panel();
    for (ExtensionPage* page : panel->findChildren<ExtensionPage*>()) {
        panel->removeTab(panel->indexOf(page));
        delete page;
    }
    window_.extension_list()->list->clear();
    // The status line's last extension report belongs to the run that goes.
    window_.show_status(QString());
    tavri::ext::reload_extensions();
    host_ = ExtensionHost::start_extensions(window_);
    if (panel->count() > 0)
        window_.show_extension_panel();
    else
        panel->hide();
    // The new pages take the interface language, as the window gives it to them at start.
    const QString code = tavri::current_language();
    for (ExtensionPage* page : panel->findChildren<ExtensionPage*>())
        page->select_language(code);
}

void ExtensionSession::choose_environment(const QString& folder)
{
    const QString error = tavri::ext::choose_environment(folder, tavri::current_language());
    window_.extension_list()->show_environment(tavri::ext::stored_environment(), error);
}
