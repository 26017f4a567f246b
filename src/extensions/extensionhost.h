#pragma once
// The extensions' side of the main window: calls their entry points, runs their callbacks with
// every Python exception caught and reported, and tells them about the editor tabs.
#include "pythonsupport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class WindowFace;
class EditorTab;
class QListWidgetItem;

class TAVRI_PY_HIDDEN ExtensionHost : public QObject {
    Q_OBJECT

public:
    enum class Event { Opened, Saved, Changed, Edited };

    // An edit is told this long after typing pauses, and at least this often while it goes on.
    static constexpr int EDIT_PAUSE_MS = 400;
    static constexpr int EDIT_LONGEST_MS = 1500;

    explicit ExtensionHost(WindowFace* window);
    ~ExtensionHost() override;

    // Starts the loaded extensions that the store has on, lists every one in the window's
    // extension list and says in the status line what this start skipped or could not load,
    // the environment for their packages included. The host made for them is returned.
    static ExtensionHost* start_extensions(WindowFace& window);

    // Calls the entry point of `name` with `ide`; false when it raised or there is none.
    bool start_extension(const QString& name);
    // Runs `call` on behalf of the extension `name`, for at most the time limit. An exception it
    // raises is reported and false returned; it never leaves this function. An extension that
    // overran is stopped: its pages are disabled and it is never called again in this run.
    bool guard(const QString& name, const std::function<void()>& call);
    // Says which extensions were skipped because the last start failed, and offers to switch them
    // off; nothing when none was.
    void offer_to_switch_off();
    // Shows "Extension failed: " and the name in the status line and marks the extension's
    // item in the list as failed, with `reason` as its tool tip.
    void report(const QString& name, const QString& reason);
    // Gives the list item of `name` the failure recorded for it, if any.
    void mark_item(QListWidgetItem* item) const;

    void subscribe(Event event, const QString& name, pybind11::object callback);
    // Calls the callbacks of `event` with the file of `tab` (None when there is no tab).
    void notify(Event event, EditorTab* tab);

    WindowFace* window() const { return window_; }
    // Extension name → why it failed, for those that did.
    QHash<QString, QString> failures;
    // Extension name → why it was not loaded at this start.
    QHash<QString, QString> skipped;
    // The extensions stopped for holding the window too long.
    QSet<QString> stopped;

private:
    void stop_extension(const QString& name);
    // Called on every change of a tab's text; tells the Edited callbacks once typing pauses.
    void edited(EditorTab* tab);

    struct Subscription {
        Event event;
        QString name;
        pybind11::object callback;
        std::shared_ptr<bool> running;
    };
    WindowFace* window_;
    std::vector<Subscription> subscriptions_;
    QTimer* edit_timer_ = nullptr;
    QPointer<EditorTab> edited_tab_;
    QElapsedTimer edits_pending_;
};
