#pragma once
// The main window: file tree, editor tabs and extension panel side by side, the menu bar with
// every command, and the bottom tool bar with Start, Debug and the status labels.
#include <QAction>
#include <QFileSystemModel>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>

#include "editactions.h"
#include "jsontext.h"

class EditorTab;
class TabWidget;
class SettingsDialog;
class ExtensionsSettings;
class AboutDialog;
class TreeViewMenu;
class QTimer;
class FileTree;
struct git_repository;
namespace tavri {
class ProgramRunner;
}

// True when the Git repository client can be used.
extern bool GIT_INSTALLED;

class IdeWindow : public QMainWindow, public EditActions {
    Q_OBJECT

public:
    IdeWindow();
    ~IdeWindow() override;

    void show_ide();

    // Update check and About.
    void check_updates(bool show_not_found = true);
    // System monitor.
    void show_monitor();

    // Editor tabs and file commands.
    void sel_tab();
    void add_tab(const QString& filename, int row = -1);
    bool close_tab(int index);
    void close_all_tabs();
    // close_tab and close_all_tabs with the prompt titled `title` (the tab bar's menu passes a
    // fixed "Warning"). close_page is false when the page stays open; close_all_pages asks about
    // each changed tab once, and a Cancel keeps only that tab.
    bool close_page(int index, const QString& title);
    void close_all_pages(const QString& title);

    // Projects.
    void new_project(const QString& dirpath = QString());
    void open_project(const QString& folder = QString());
    void save_project();
    void close_project();
    void project_settings();

    // Detached editor windows.
    void new_window(int index);
    void presentation_mode();
    void close_window(QCloseEvent* event, QWidget* widget);
    void close_window_mode(QWidget* window);
    // Editors shown in detached or presentation windows, in the order they left the container.
    QList<QPointer<EditorTab>> detached_editors;
    // Every editor tab of the program: those of the container in tab order, then the detached ones.
    QList<EditorTab*> all_editors() const;

    // Recent files.
    void update_history_menu();
    void delete_history();

    // Interface language, style, font, autorun.
    void select_language(const QString& language);
    void select_style(const QString& style_name);
    void select_font();
    void autorun_check();

    // Running programs. `file_ed` is the editor tab to run; anything else means the current tab.
    void start_terminal();
    void start_program(QWidget* file_ed = nullptr);
    void debug_program(QWidget* file_ed = nullptr);
    // Starts the worker thread of one run of `code`, with the debug template when `debug`.
    void program(EditorTab* code, bool debug);

    // File commands.
    bool save_file(EditorTab* tab = nullptr);
    void new_file();
    void open_file();
    void save_as();
    void auto_save(EditorTab* tab);
    // Opens the local files that `urls` name, in order: what a drop on the window or a tab does.
    void open_urls(const QList<QUrl>& urls);
    // Opens `paths` as add_tab does, in order. More than a few go in batches, the event loop
    // turning between them and the count in the status line; more than OPEN_MANY_LIMIT ask first.
    void open_paths(const QStringList& paths);
    static constexpr int OPEN_MANY_LIMIT = 300;
    // Paths still waiting to be opened.
    qsizetype paths_to_open() const { return pending_paths_.size() - pending_done_; }

    // Git.
    void git_open();
    void git_init();
    void git_clone();
    void git_change_branch();
    void git_merge();
    void git_commit();
    void git_push();
    void git_fetch();
    void git_pull();
    void git_branches();
    void git_conflicts();
    // Moves the current editor's selection to the next or previous conflict block.
    void git_next_conflict(bool forward = true);

    // Extensions.
    void extension_enable(class QListWidgetItem* item);
    // Shows the extension panel, at a usable width when it has none yet.
    void show_extension_panel();

    // Restart with the same arguments, after the close handler accepted.
    void restart();
    // Set once a restart has begun: start-up opens nothing more and does not enter the event loop.
    bool restarting = false;
    // Starts the program anew with `arguments` and ends this process; tests replace it.
    static std::function<void(const QString& program, const QStringList& arguments)> start_anew;
    // Reopens the project and tabs recorded at the last exit, then empties that record.
    void replay_last_run();
    // Start-up's last step: the autorun box stays disabled for the whole run.
    void disable_autorun_box();
    // Blocks until every program run still going has ended and cleaned up.
    void wait_for_program_runs();

    // A new find window for the current tab's editor, shown modally.
    void show_find_window();
    // Opens the feedback page in the web browser.
    void open_feedback_page();
    // Opens the download page in the web browser (the Download entry).
    void open_download_page();

    // The editor tab shown by the tab container, or none.
    EditorTab* current_editor() const;

    // Settings-store groups.
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QSettings> options;
    std::unique_ptr<QSettings> history;
    std::unique_ptr<QSettings> ext_list;

    SettingsDialog* settings_window = nullptr;
    TabWidget* editor_tabs = nullptr;
    // The file tree; `model`, `tree` and `tree_menu` are its model, itself and its context menu.
    FileTree* file_tree = nullptr;
    QFileSystemModel* model = nullptr;
    QTreeView* tree = nullptr;
    TreeViewMenu* tree_menu = nullptr;
    QTabWidget* extensions = nullptr;
    QSplitter* splitter = nullptr;
    ExtensionsSettings* ext_enabled = nullptr;
    AboutDialog* about_window = nullptr;
    QToolBar* tool_bar = nullptr;
    QLabel* exit_code = nullptr;
    QLabel* position_code = nullptr;
    QLabel* selection_code = nullptr;

    // Menus and actions.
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
    QAction* start_btn = nullptr;
    QAction* debug_btn = nullptr;
    QAction* download_btn = nullptr;

    // The open project: record, folder and repository handle; absent when none is open.
    std::optional<tavri::Json> project;
    QString project_path;
    git_repository* git_repo = nullptr;

    // Program runs: their worker threads (made on first use, a child of the window) and the
    // standard input their scripts read; empty gives them the program's own input.
    tavri::ProgramRunner* program_runs = nullptr;
    QString run_input;

Q_SIGNALS:
    // A new editor tab has joined the container and become current.
    void tab_opened(EditorTab* tab);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_tool_bar();
    void build_menus();
    void build_file_menu();
    void build_edit_menu();
    void build_view_menu();
    void build_project_menu();
    void build_git_menu();
    void build_about_menu();
    void fill_style_buttons();
    void apply_settings_defaults();
    void apply_options_defaults();
    void apply_splitter_sizes();
    void bind_settings_dialog();
    void start_extensions();
    void relabel();
    // Program runs: the runner, made on first use, and one run of `tab`.
    tavri::ProgramRunner* program_runner();
    bool confirm_run(EditorTab* tab);
    void run_tab(QWidget* file_ed, bool debug);

    // Editor tabs, recent files and closing.
    void connect_editor(EditorTab* tab);
    void apply_language(EditorTab* tab);
    void record_opening(const QString& path);
    // The editors showing `old_path`, detached ones too, take `new_path`: its name as title and text.
    void rename_open_tabs(const QString& old_path, const QString& new_path);
    // A message box naming what failed.
    void show_file_error(const QString& reason);
public:
    // A passing note in the status line (a file reloaded, a line left without colours).
    void show_status(const QString& text);
private:
    void write_last_run();
    // The unknown encoding in the settings is said once per run, not once per file.
    bool unknown_encoding_told_ = false;
    // open_paths: what is left to open, the next batch's timer, and whether a batch is running
    // (a dialog inside one turns the event loop, which must not start another).
    void open_next_batch();
    QStringList pending_paths_;
    qsizetype pending_done_ = 0;
    QTimer* open_timer_ = nullptr;
    bool opening_batch_ = false;
};
