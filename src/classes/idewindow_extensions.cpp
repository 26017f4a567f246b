// Extensions: starting them with the window, switching them on and off.
#include "idewindow.h"

#include "extensionhost.h"
#include "extensionloader.h"
#include "extensionssettings.h"
#include "settings.h"

#include <QListWidget>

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
