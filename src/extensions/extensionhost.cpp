#include "extensionhost.h"

#include "editortab.h"
#include "extensionloader.h"
#include "extensionssettings.h"
#include "idewindow.h"
#include "pythonsupport.h"
#include "tabwidget.h"
#include "tavrimodule.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>

using namespace tavri::ext;

ExtensionHost::ExtensionHost(IdeWindow* window) : QObject(window), window_(window)
{
    connect(window->editor_tabs, &QTabWidget::currentChanged, this,
            [this] { notify(Event::Changed, window_->current_editor()); });
    connect(window, &IdeWindow::tab_opened, this, [this](EditorTab* tab) {
        connect(tab, &EditorTab::saved, this, [this, tab] { notify(Event::Saved, tab); });
        notify(Event::Opened, tab);
    });
}

ExtensionHost::~ExtensionHost() = default;

bool ExtensionHost::start(const QString& name)
{
    return guard(name, [&] {
        const py::object main = entry_point(name);
        if (main.is_none())
            throw std::runtime_error("It has no entry point");
        using namespace pybind11::literals;
        main("ide"_a = make_ide(this, name));
    });
}

bool ExtensionHost::guard(const QString& name, const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (py::error_already_set& error) {
        report(name, describe(error));
    } catch (const std::exception& error) {
        report(name, QString::fromUtf8(error.what()));
    }
    return false;
}

void ExtensionHost::report(const QString& name, const QString& reason)
{
    failures.insert(name, reason);
    window_->exit_code->setText(QStringLiteral("Extension failed: ") + name);
    QListWidget* list = window_->ext_enabled->list;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name)
            mark_item(list->item(i));
}

void ExtensionHost::mark_item(QListWidgetItem* item) const
{
    const auto failure = failures.constFind(item->text());
    if (failure == failures.constEnd())
        return;
    item->setToolTip(QStringLiteral("Failed: ") + *failure);
    item->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

void ExtensionHost::subscribe(Event event, const QString& name, py::object callback)
{
    subscriptions_.push_back({event, name, std::move(callback), std::make_shared<bool>(false)});
}

void ExtensionHost::notify(Event event, EditorTab* tab)
{
    if (subscriptions_.empty())
        return;
    const py::object file = tab ? py::object(py::str(to_std(tab->file))) : py::object(py::none());
    // A callback may subscribe others; those hear the next event.
    const std::size_t count = subscriptions_.size();
    for (std::size_t i = 0; i < count && i < subscriptions_.size(); ++i) {
        if (subscriptions_[i].event != event)
            continue;
        const Subscription subscription = subscriptions_[i];
        // A callback whose own work causes the event again is not called from inside itself.
        if (*subscription.running)
            continue;
        *subscription.running = true;
        guard(subscription.name, [&] { subscription.callback(file); });
        *subscription.running = false;
    }
}
