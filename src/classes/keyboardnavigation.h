#pragma once
// What the main window offers the keyboard beyond its menus' shortcuts: switching editor tabs with
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp, opening the menu bar with F10 or Alt alone,
// and the Go to line command (Ctrl+G).
#include <QObject>
#include <QPointer>

class EditorTab;
class QAction;
class QMainWindow;
class QTabWidget;

class KeyboardNavigation : public QObject {
    Q_OBJECT

public:
    // Serves `window` and its editor tabs `tabs`.
    KeyboardNavigation(QMainWindow* window, QTabWidget* tabs);

    // The Go to line command, for a menu; its text follows relabel().
    QAction* go_to_line_btn = nullptr;

    // Labels the command in interface language `code` and marks the menu bar and open dialogs.
    void relabel(const QString& code);
    // Makes the tab `steps` away from the current one current, round the ends.
    void switch_tab(int steps);
    // Opens the menu bar at its first menu.
    void open_menu_bar();
    // Asks for a line of the current tab and goes there.
    void ask_line();

    // Puts the caret of `tab` at the start of line `line` (from 1; the last line when beyond),
    // counting the lines of the file, not the pieces a long line is shown in; once the text is in.
    static void go_to_line(EditorTab* tab, int line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow* window_;
    QPointer<QTabWidget> tabs_;
    // Alt pressed with nothing after it yet: its release opens the menu bar.
    bool alt_alone_ = false;
};
