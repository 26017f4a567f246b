#pragma once
// What the rest of the program may ask of the main window: open a path, run or debug a tab, say
// something in the status line, restart, the editors, the tab container's pages and the extension
// panel. Dialogs, trees, menus and extensions hold this face (or talk through signals), never the
// window's parts, so the window can change inside without them following.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class EditorTab;
class ExtensionsSettings;
class QTabWidget;
class QWidget;

// What the window tells those who listen.
class WindowEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // A new editor tab has joined the container, become current and has its whole text.
    void tab_opened(EditorTab* tab);
    // Another page, or none, is current in the tab container; `tab` is its editor, if it is one.
    void current_changed(EditorTab* tab);
};

class WindowFace {
public:
    virtual ~WindowFace() = default;

    // The window as a widget: the parent of dialogs and message boxes.
    virtual QWidget* widget() = 0;
    virtual WindowEvents* events() = 0;

    // Opens `path` as a tab (a project file or a rule file goes where it belongs), at `row` when given.
    virtual void add_tab(const QString& path, int row = -1) = 0;
    // Runs or debugs the editor tab `file_ed`; anything else means the current tab.
    virtual void start_program(QWidget* file_ed = nullptr) = 0;
    virtual void debug_program(QWidget* file_ed = nullptr) = 0;
    // A passing note in the status line.
    virtual void show_status(const QString& text) = 0;
    // Asks, and when the user agrees closes the window and starts anew; true once that has begun.
    virtual bool restart() = 0;

    // The editor tab shown by the tab container, or none.
    virtual EditorTab* current_editor() const = 0;
    // Every editor tab: those of the container in tab order, then the detached ones.
    virtual QList<EditorTab*> all_editors() const = 0;
    // Closes the container's page `index` as the close button does, with the prompt titled `title`;
    // false when it stays open.
    virtual bool close_page(int index, const QString& title) = 0;
    virtual void close_all_pages(const QString& title) = 0;
    // The editor of page `index` leaves the container for a window of its own; and comes back.
    virtual void new_window(int index) = 0;
    virtual void close_window_mode(QWidget* window) = 0;

    // The open project's folder, when a project is open.
    virtual std::optional<QString> project_folder() const = 0;

    // The extension panel, shown at a usable width by show_extension_panel, and the extension list.
    virtual QTabWidget* extension_panel() const = 0;
    virtual void show_extension_panel() = 0;
    virtual ExtensionsSettings* extension_list() const = 0;
};
