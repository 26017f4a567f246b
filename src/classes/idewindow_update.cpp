// The update check, and the product's pages opened from the About menu and the Download entry.
#include "idewindow.h"

#include "defaults.h"
#include "texts.h"
#include "updatecheck.h"
#include "warning.h"
#include "weblinks.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QTimer>

namespace {

void show_update_outcome(IdeWindow* window, tavri::UpdateAnswer answer, bool show_else)
{
    const QString title = QStringLiteral("Tavri Updater");
    if (answer == tavri::UpdateAnswer::Newer) {
        if (!window->menuBar()->actions().contains(window->controls().download_btn))
            window->menuBar()->addAction(window->controls().download_btn);
        WarningMessageBox box(window, title, TextKey{"update_warning"}, WarningMessageBox::UPDATE);
        if (box.wait() == tavri::text("update_btn", tavri::current_language()))
            window->controls().download_btn->trigger();
    }
    else if (answer == tavri::UpdateAnswer::NotNewer && show_else) {
        WarningMessageBox box(window, title, TextKey{"update_not"}, WarningMessageBox::INFO);
        box.wait();
    }
    // Unreadable answers and failures end the check without a word.
}

}  // namespace

void IdeWindow::check_updates(bool show_else)
{
    auto check = new tavri::UpdateCheck(tavri::update_endpoint(), tavri::VERSION, this);
    connect(check, &tavri::UpdateCheck::finished, this, [this, show_else](tavri::UpdateAnswer answer) {
        // The box runs its own event loop; show it after the network signal has returned.
        QTimer::singleShot(0, this, [this, answer, show_else] { show_update_outcome(this, answer, show_else); });
    });
}

void IdeWindow::open_feedback_page()
{
    QDesktopServices::openUrl(tavri::feedback_page());
}

void IdeWindow::open_download_page()
{
    QDesktopServices::openUrl(tavri::download_page());
}
