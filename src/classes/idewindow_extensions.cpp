// Extensions: starting them with the window, switching them on and off.
#include "idewindow.h"

#include "extensionhost.h"
#include "extensionloader.h"
#include "extensionssettings.h"
#include "settings.h"

#include <QListWidget>
#include <QSplitter>
#include <algorithm>

namespace {

// The extension panel's width when it has none of its own.
constexpr int USABLE_PANEL_WIDTH = 225;

}  // namespace

void IdeWindow::start_extensions()
{
    auto host = new ExtensionHost(this);
    if (!tavri::ext::python_error().isEmpty())
        exit_code->setText(QStringLiteral("Extensions unavailable: Python could not start"));
    // What this start does not run, before what fails while the others start.
    QStringList skipped;
    bool none_loaded = false;
    for (const tavri::ext::Extension& extension : tavri::ext::mains()) {
        if (extension.skipped == tavri::ext::skipped_after_failed_start()) {
            if (tavri::read_int(*ext_list, extension.name) != 0)
                skipped.append(extension.name);
        } else if (!extension.skipped.isEmpty()) {
            none_loaded = true;
        }
    }
    const QString environment_problem = tavri::ext::environment_error();
    ext_enabled->show_environment(environment_problem);
    if (!environment_problem.isEmpty())
        exit_code->setText(QStringLiteral("Extension environment not used: ") + environment_problem);
    if (none_loaded)
        exit_code->setText(QStringLiteral("Extensions not loaded at this start"));
    else if (!skipped.isEmpty())
        exit_code->setText(QStringLiteral("Extensions skipped: ") + skipped.join(QStringLiteral(", ")));
    for (const tavri::ext::Extension& extension : tavri::ext::mains()) {
        const QString& name = extension.name;
        if (!ext_list->contains(name))
            ext_list->setValue(name, 1);
        const bool enabled = tavri::read_int(*ext_list, name) == 1;
        if (!extension.skipped.isEmpty())
            host->skipped.insert(name, extension.skipped);
        else if (enabled && extension.failure.isEmpty())
            host->start(name);
        else if (enabled)
            host->report(name, extension.failure);
        else if (!extension.failure.isEmpty())
            host->failures.insert(name, extension.failure);
        auto item = new QListWidgetItem(name, ext_enabled->list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
        host->mark_item(item);
    }
}

void IdeWindow::reload_extensions()
{
    // The old host goes first: with it go the extensions' callbacks and timers, and every
    // object they hold of this window raises from now on.
    delete findChild<ExtensionHost*>();
    while (extensions->count() > 0) {
        QWidget* page = extensions->widget(0);
        extensions->removeTab(0);
        delete page;
    }
    ext_enabled->list->clear();
    exit_code->clear();
    tavri::ext::reload_extensions();
    start_extensions();
    if (extensions->count() > 0)
        show_extension_panel();
    else
        extensions->hide();
    // The new pages take the interface language as at start.
    select_language(tavri::read_text(*settings, QStringLiteral("Language")));
}

void IdeWindow::extension_enable(QListWidgetItem* item)
{
    const QString name = item->text();
    const std::optional<int> stored = tavri::read_int(*ext_list, name);
    const bool checked = item->checkState() == Qt::Checked;
    // A click that left the box as the store has it changes nothing.
    if (!checked && stored == 1)
        ext_list->setValue(name, 0);
    else if (checked && stored == 0)
        ext_list->setValue(name, 1);
    else
        return;
    ext_list->sync();
    restart();
    if (restarting)
        ext_enabled->reject();
}


void IdeWindow::show_extension_panel()
{
    extensions->show();
    // Narrower than the panel can be dragged: the old first-start width, or a panel that was
    // hidden at the last exit. It takes its width from the editors.
    // Before the window is laid out the splitter knows only the widths it was given.
    QList<int> sizes = splitter->sizes();
    if (!isVisible())
        sizes = tavri::read_int_list(*options, QStringLiteral("Splitter")).value_or(sizes);
    if (sizes.size() != 3 || sizes[2] >= extensions->minimumWidth())
        return;
    const int width = std::min(USABLE_PANEL_WIDTH, std::max(sizes[1] / 2, extensions->minimumWidth()));
    sizes[1] = std::max(sizes[1] - (width - sizes[2]), 0);
    sizes[2] = width;
    splitter->setSizes(sizes);
}
