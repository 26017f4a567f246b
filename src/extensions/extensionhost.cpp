/*
 * Starts the extensions and tells them what happens in the editor. start_extensions() fills the
 * list and runs the entry point of each enabled extension that was neither skipped nor failed to
 * load; notify() later calls the callbacks kept by subscribe(). Both paths go through guard(),
 * which limits the time, turns exceptions into reported failures and shuts out an extension that
 * overran. Failures, skips and stops are kept by extension name, and the marks in the list are
 * drawn from the first two.
 */
#include "extensionhost.h"

#include "editortab.h"
#include "extensionclock.h"
#include "extensionenv.h"
#include "extensionloader.h"
#include "extensionpage.h"
#include "extensionssettings.h"
#include "pythonsupport.h"
#include "startrecord.h"
#include "stylepicture.h"
#include "tavrimodule.h"
#include "windowface.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <optional>

using namespace tavri::ext;

// Saves and edits are heard only from tabs announced by tab_opened while the host exists. Their
// handlers are connected before Opened is told, so a change made by an Opened callback is already
// noticed.
ExtensionHost::ExtensionHost(WindowFace* window) : QObject(window->widget()), window_(window)
{
    edit_timer_ = new QTimer(this);
    edit_timer_->setSingleShot(true);
    connect(edit_timer_, &QTimer::timeout, this, [this] {
        // Ends this run of edits, so the next edit measures its longest wait from zero.
        edits_pending_.invalidate();
        if (edited_tab_)
            notify(Event::Edited, edited_tab_);
    });
    connect(window->events(), &WindowEvents::current_changed, this, [this](EditorTab* tab) { notify(Event::Changed, tab); });
    connect(window->events(), &WindowEvents::tab_opened, this, [this](EditorTab* tab) {
        connect(tab, &EditorTab::saved, this, [this, tab] { notify(Event::Saved, tab); });
        connect(tab->document(), &QTextDocument::contentsChanged, this, [this, tab] { edited(tab); });
        notify(Event::Opened, tab);
    });
}

void ExtensionHost::edited(EditorTab* tab)
{
    // Filling the document while a file loads changes its contents too, but is no edit.
    if (tab->is_loading())
        return;
    const bool heard = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                   [](const Subscription& s) { return s.event == Event::Edited; });
    if (!heard)
        return;
    // Another tab's pending edit is told at once, so no tab's change is lost.
    if (edited_tab_ && edited_tab_ != tab && edit_timer_->isActive()) {
        // The clock is reset along with the timer, so the new tab does not inherit the time the
        // other one had already waited.
        edit_timer_->stop();
        edits_pending_.invalidate();
        notify(Event::Edited, edited_tab_);
    }
    edited_tab_ = tab;
    // Not only when typing pauses: steady typing is told at least every EDIT_LONGEST_MS.
    if (!edits_pending_.isValid())
        edits_pending_.start();
    // Each edit restarts the timer, so the wait shrinks as the longest time nears. With a pause of
    // 300 ms and a longest wait of 2000 ms, say, an edit at 1900 ms waits 100; past 2000 the wait
    // is 0.
    const qint64 left = EDIT_LONGEST_MS - edits_pending_.elapsed();
    edit_timer_->start(static_cast<int>(std::clamp<qint64>(left, 0, EDIT_PAUSE_MS)));
}

ExtensionHost::~ExtensionHost() = default;

ExtensionHost* ExtensionHost::start_extensions(WindowFace& window)
{
    auto host = new ExtensionHost(&window);
    ExtensionsSettings* list = window.extension_list();
    if (!python_error().isEmpty())
        window.show_status(QStringLiteral("Extensions unavailable: Python could not start"));
    // What this start does not run, before what fails while the others start.
    QStringList skipped;
    bool none_loaded = false;
    for (const Extension& extension : mains()) {
        if (extension.skipped == skipped_after_failed_start()) {
            if (list->stored(extension.name) != 0)
                skipped.append(extension.name);
        } else if (!extension.skipped.isEmpty()) {
            // Any other reason for a skip selects the general message below, which is shown
            // instead of the names.
            none_loaded = true;
        }
    }
    const QString environment_problem = environment_error();
    list->show_environment(stored_environment(), environment_problem);
    if (!environment_problem.isEmpty())
        window.show_status(QStringLiteral("Extension environment not used: ") + environment_problem);
    if (none_loaded)
        window.show_status(QStringLiteral("Extensions not loaded at this start"));
    else if (!skipped.isEmpty())
        window.show_status(QStringLiteral("Extensions skipped: ") + skipped.join(QStringLiteral(", ")));
    for (const Extension& extension : mains()) {
        const QString& name = extension.name;
        QListWidgetItem* item = list->add_extension(name);
        const bool enabled = list->stored(name) == 1;
        // A skip outranks a load failure. The failure of an extension that is not enabled is only
        // kept for its mark, without the status message that report() shows.
        if (!extension.skipped.isEmpty())
            host->skipped.insert(name, extension.skipped);
        else if (enabled && extension.failure.isEmpty())
            host->start_extension(name);
        else if (enabled)
            host->report(name, extension.failure);
        else if (!extension.failure.isEmpty())
            host->failures.insert(name, extension.failure);
        // report() marks the item itself; this call is for the entries put into the maps directly.
        host->mark_item(item);
    }
    return host;
}

bool ExtensionHost::start_extension(const QString& name)
{
    // Looking up the entry point and making the "ide" object happen inside the guard too, so an
    // error there is reported like one from main.
    return guard(name, [&] {
        const py::object main = entry_point(name);
        if (main.is_none())
            throw std::runtime_error("It has no entry point");
        using namespace pybind11::literals;
        main("ide"_a = make_ide(this, name));
    });
}

namespace {

bool from_user_folder(const QString& name)
{
    for (const Extension& extension : mains())
        if (extension.name == name)
            return extension.user;
    return false;
}

// Marks what runs in the record of the start, until the window is up.
struct Recorded {
    Recorded(const QString& name) { start_record::entering(name, from_user_folder(name)); }
    // Being a destructor, it also runs when the call ends in an exception.
    ~Recorded() { start_record::left_extension(); }
};

}  // namespace

// Returns true only when the call ran to its end; a stopped extension is turned away before any of
// its code runs.
bool ExtensionHost::guard(const QString& name, const std::function<void()>& call)
{
    if (stopped.contains(name))
        return false;
    const bool recording = !start_record::record_path().isEmpty();
    std::optional<Recorded> recorded;
    if (recording)
        recorded.emplace(name);
    try {
        // Lives inside the try block, so it is gone before a handler starts: describing and
        // reporting the failure is not charged to this call.
        ExtensionCall bounded;
        call();
        return true;
    } catch (py::error_already_set& error) {
        // An ordinary error leaves the extension running and its later callbacks are still called;
        // only an overrun stops it.
        const bool overran = is_overrun(error);
        report(name, describe(error));
        if (overran)
            stop_extension(name);
    } catch (const std::exception& error) {
        report(name, QString::fromUtf8(error.what()));
    }
    return false;
}

void ExtensionHost::stop_extension(const QString& name)
{
    // Its subscriptions stay in the list; guard() refuses them by this name from now on.
    stopped.insert(name);
    // Its widgets stay visible for what they show, but no longer call it.
    for (ExtensionPage* page : window_->extension_panel()->findChildren<ExtensionPage*>())
        if (page->extension == name)
            page->setEnabled(false);
}

void ExtensionHost::offer_to_switch_off()
{
    QStringList names;
    // Narrower than the status message at the start, which names each one whose stored value is
    // not 0: here it must be 1.
    for (const Extension& extension : mains())
        if (extension.skipped == skipped_after_failed_start() && window_->extension_list()->stored(extension.name) == 1)
            names.append(extension.name);
    if (names.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Extensions skipped"),
                    QStringLiteral("The last start ended before its window appeared, after these extensions had "
                                   "run. They were skipped at this start:\n\n%1\n\nSwitch them off? Until they "
                                   "are, they run again at the next start.")
                        .arg(names.join(QStringLiteral(", "))),
                    QMessageBox::NoButton, window_->widget());
    QPushButton* off = box.addButton(QStringLiteral("Switch off"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Keep on"), QMessageBox::RejectRole);
    box.setDefaultButton(off);
    box.exec();
    // Closing the box without choosing counts as keeping them on.
    if (box.clickedButton() != off)
        return;
    window_->extension_list()->switch_off(names);
}

void ExtensionHost::report(const QString& name, const QString& reason)
{
    // A later failure replaces the earlier reason. The item must already be in the list to be
    // marked, which is why start_extensions() adds it before starting the extension.
    failures.insert(name, reason);
    window_->show_status(QStringLiteral("Extension failed: ") + name);
    QListWidget* list = window_->extension_list()->list;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name)
            mark_item(list->item(i));
}

void ExtensionHost::mark_item(QListWidgetItem* item) const
{
    // A failure is looked up first and hides a skip; an item with neither keeps its look.
    const auto failure = failures.constFind(item->text());
    if (failure == failures.constEnd()) {
        const auto reason = skipped.constFind(item->text());
        if (reason == skipped.constEnd())
            return;
        item->setToolTip(*reason);
        item->setIcon(tavri::standard_icon(QStyle::SP_MessageBoxInformation));
        return;
    }
    item->setToolTip(QStringLiteral("Failed: ") + *failure);
    item->setIcon(tavri::standard_icon(QStyle::SP_MessageBoxWarning));
}

void ExtensionHost::subscribe(Event event, const QString& name, py::object callback)
{
    // The running flag is shared by all copies of the subscription, which notify() relies on.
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
        // A copy, so the callback stays alive and in place even if it changes the list by
        // subscribing.
        const Subscription subscription = subscriptions_[i];
        // A callback whose own work causes the event again is not called from inside itself.
        if (*subscription.running)
            continue;
        *subscription.running = true;
        // guard() catches the callback's exceptions, so the flag is cleared afterwards and the
        // next subscriber still gets its turn.
        guard(subscription.name, [&] { subscription.callback(file); });
        *subscription.running = false;
    }
}
