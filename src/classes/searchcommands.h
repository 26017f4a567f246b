#pragma once
// The commands that search beyond the Find window: Replace (Ctrl+H) in the Edit menu, for the
// current tab, and Find in files (Ctrl+Shift+F) in the Project menu, which works without a tab.
// They reach the main window through its face only.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>

class EditorTab;
class FindInFilesWindow;
class WindowFace;

class SearchCommands : public QObject {
    Q_OBJECT

public:
    SearchCommands(WindowFace* window, QMenu* edit_menu, QMenu* project_menu);

    // Opens the Replace window on the current tab and waits until it is closed.
    void show_replace_window();
    // Shows the Find in files window, on the project's folder when one is open, with the
    // current tab's selection as its query.
    void show_find_in_files();
    // The Find in files window, made on first use.
    FindInFilesWindow* find_in_files_window();
    // Puts the caret of `tab` at [column, column + length) of `line` once its text is in.
    static void select_in_tab(EditorTab* tab, int line, int column, int length);

    QAction* replace_btn = nullptr;
    QAction* find_in_files_btn = nullptr;

private:
    void relabel();

    // Opens a file as the window's file commands do and gives its tab (none when it could not be
    // opened as an editor tab).
    EditorTab* open_file(const QString& path);

    WindowFace* window_;
    QPointer<FindInFilesWindow> find_in_files_;
};
