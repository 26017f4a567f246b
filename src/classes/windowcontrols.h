#pragma once
// The menus, actions, tool bar and status labels of the main window, in one place: the window
// builds and labels them and keeps them to itself; tests read them through IdeWindow::controls().
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>

struct WindowControls {
    QSplitter* splitter = nullptr;
    QToolBar* tool_bar = nullptr;
    // The status line (exit codes, Git, extensions, passing notes), then the caret's place and
    // the selection's length.
    QLabel* exit_code = nullptr;
    QLabel* position_code = nullptr;
    QLabel* selection_code = nullptr;
    QAction* start_btn = nullptr;
    QAction* debug_btn = nullptr;

    QMenu* file_menu = nullptr;
    QAction* new_btn = nullptr;
    QAction* open_btn = nullptr;
    QMenu* history_btn = nullptr;
    QAction* delete_history_btn = nullptr;
    QAction* save_btn = nullptr;
    QAction* save_as_btn = nullptr;
    QAction* exit_btn = nullptr;
    QMenu* edit_menu = nullptr;
    QAction* find_btn = nullptr;
    QMenu* view_menu = nullptr;
    QAction* terminal_btn = nullptr;
    QAction* monitor_btn = nullptr;
    QAction* presentation_btn = nullptr;
    QAction* ext_list_btn = nullptr;
    QAction* settings_btn = nullptr;
    QMenu* proj_menu = nullptr;
    QAction* new_proj_btn = nullptr;
    QAction* open_proj_btn = nullptr;
    QAction* save_proj_btn = nullptr;
    QAction* close_proj_btn = nullptr;
    QAction* settings_proj_btn = nullptr;
    QMenu* git_menu = nullptr;
    QAction* git_open_btn = nullptr;
    QAction* git_init_btn = nullptr;
    QAction* git_clone_btn = nullptr;
    QAction* branch = nullptr;
    QAction* commit = nullptr;
    QAction* push = nullptr;
    QAction* merge = nullptr;
    QMenu* about_menu = nullptr;
    QAction* about_btn = nullptr;
    QAction* feedback_btn = nullptr;
    QAction* check_updates_btn = nullptr;
    QAction* download_btn = nullptr;
};
