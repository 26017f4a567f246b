#pragma once
// The context menu of the editor tab container's tab bar: close, close all, open in a new
// window, open the folder, start and debug, for the tab under the click (or the current tab).
#include "contextmenu.h"

#include <QAction>
#include <QPoint>
#include <optional>

class TabWidget;
class QMouseEvent;

class TabBarMenu : public ContextMenu {
    Q_OBJECT

public:
    explicit TabBarMenu(TabWidget* container);

    // A mouse release that reached the container: right button with at least one tab opens the menu.
    void mouse_release(QMouseEvent* event);
    void relabel() override;
    // The index of the tab under `selected_pos`, or -1.
    int clicked_index() const;
    // The tab under `selected_pos`, else the current tab.
    int target_index() const;

    TabWidget* p = nullptr;
    std::optional<QPoint> selected_pos;
    QAction* close_current = nullptr;
    QAction* close_all = nullptr;
    QAction* new_window = nullptr;
    QAction* open_in = nullptr;
    QAction* start = nullptr;
    QAction* debug = nullptr;

Q_SIGNALS:
    // What the items ask of the window; `title` is the close prompt's.
    void close_requested(int index, const QString& title);
    void close_all_requested(const QString& title);
    void new_window_requested(int index);
    void start_requested(QWidget* page);
    void debug_requested(QWidget* page);

private:
    void open_target_folder();
};
