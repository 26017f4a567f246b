#pragma once
// The main window: file tree, editor tabs and extension panel side by side, the menu bar with
// every command, and the bottom tool bar with Start, Debug and the status labels. Others reach it
// through WindowFace or its signals; its parts are its own.
#include "gitavailable.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <functional>
#include <memory>

#include "editactions.h"
#include "historygroup.h"
#include "openproject.h"
#include "windowcontrols.h"
#include "windowface.h"

class AboutDialog;
class EditorTab;
class FileTree;
class GitCommands;
class SettingsDialog;
class TabWidget;
class TextEditMenu;
class QTimer;
namespace tavri {
class ProgramRunner;
}

// True when the Git repository client can be used.

class IdeWindow : public QMainWindow, public EditActions, public WindowFace {
    Q_OBJECT

public:
    // `start_extensions` runs once the panel and the extension list exist, before the labels are
    // set and the window is shown (the program passes the extension host's start; tests may not).
    explicit IdeWindow(const std::function<void(WindowFace&)>& start_extensions = {});
    ~IdeWindow() override;

    void show_ide();

    // Update check and About.
    void check_updates(bool show_not_found = true);
    // System monitor.
    void show_monitor();

    // Editor tabs and file commands.
    void sel_tab();
    void add_tab(const QString& filename, int row = -1) override;
    bool close_tab(int index);
    void close_all_tabs();
    // close_tab and close_all_tabs with the prompt titled `title` (the tab bar's menu passes a
    // fixed "Warning"). close_page is false when the page stays open; close_all_pages asks about
    // each changed tab once, and a Cancel keeps only that tab.
    bool close_page(int index, const QString& title) override;
    void close_all_pages(const QString& title) override;

    // Projects.
    void new_project(const QString& dirpath = QString());
    void open_project(const QString& folder = QString());
    void save_project();
    void close_project();
    void project_settings();

    // Detached editor windows.
    void new_window(int index) override;
    void presentation_mode();
    void close_window(QCloseEvent* event, QWidget* widget);
    void close_window_mode(QWidget* window) override;
    // Every editor tab of the program: those of the container in tab order, then the detached ones.
    QList<EditorTab*> all_editors() const override;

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
    void start_program(QWidget* file_ed = nullptr) override;
    void debug_program(QWidget* file_ed = nullptr) override;
    // Starts the worker thread of one run of `code`, with the debug template when `debug`.
    void program(EditorTab* code, bool debug);
    // The standard input the run scripts read; empty gives them the program's own input.
    void set_run_input(const QString& file);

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
    qsizetype paths_to_open() const;

    // Git.
    void git_open();
    void git_init();
    void git_clone();
    void git_change_branch();
    void git_merge();
    void git_commit();
    void git_push();
    // The diff against the last commit of `paths`, or, when none are given, of the tree's
    // selection while the tree has the keyboard, else of the current file.
    void git_show_changes(const QStringList& paths = {});

    // Shows the extension panel, at a usable width when it has none yet.
    void show_extension_panel() override;

    // Restart with the same arguments, after the close handler accepted.
    bool restart() override;
    // Set once a restart has begun: start-up opens nothing more and does not enter the event loop.
    bool restarting() const;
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

    // The face: the window as others see it.
    QWidget* widget() override;
    WindowEvents* events() override;
    EditorTab* current_editor() const override;
    // A passing note in the status line (a file reloaded, a line left without colours).
    void show_status(const QString& text) override;
    std::optional<QString> project_folder() const override;
    QTabWidget* extension_panel() const override;
    ExtensionsSettings* extension_list() const override;

    // The window's parts, for those that show or test them.
    TabWidget* tabs() const;
    FileTree* file_tree() const;
    // The settings dialog, built on first use: a start does not pay for a dialog it does not show.
    SettingsDialog* settings_dialog();
    AboutDialog* about_dialog() const;
    const WindowControls& controls() const;
    // The open project; tests set one up without a file through it.
    tavri::OpenProject& project();
    const tavri::OpenProject& project() const;
    // Editors shown in detached or presentation windows, in the order they left the container.
    QList<QPointer<EditorTab>> detached_editors() const;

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
    void relabel_settings_dialog(const QString& code);
    void relabel();
    // Program runs: the runner, made on first use, and one run of `tab`.
    tavri::ProgramRunner* program_runner();
    bool confirm_run(EditorTab* tab);
    void run_tab(QWidget* file_ed, bool debug);

    // Editor tabs, recent files and closing.
    void connect_editor(EditorTab* tab);
    // The editor menus ask for runs and for the way back into the container through signals.
    void wire_editor_menu(TextEditMenu* menu);
    void apply_language(EditorTab* tab);
    void record_opening(const QString& path);
    // The editors of files at `old_path` or inside it, detached ones too, follow its move to
    // `new_path` (through their files): the tabs take the new names as text and tool tip.
    void rename_open_tabs(const QString& old_path, const QString& new_path);
    // A message box naming what failed.
    void show_file_error(const QString& reason);
    // The one Save / Not save / Cancel question about the changed tabs `unsaved`: Save writes each
    // (false when one fails: it has said why, and its text must stay open), Not save drops their
    // pending autosaves (which would write the discarded text), Cancel is false.
    bool settle_unsaved(const QList<EditorTab*>& unsaved, const QString& title);
    void write_last_run();

    // Settings-store groups.
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QSettings> options;
    std::unique_ptr<QSettings> history;
    std::unique_ptr<tavri::HistoryGroup> history_group_;

    WindowEvents* events_ = nullptr;
    SettingsDialog* settings_window = nullptr;
    // What start-up decided for the settings dialog before it exists: the defaults' "System"
    // button checked, the autorun box disabled.
    bool check_system_style_ = false;
    bool autorun_locked_ = false;
    TabWidget* editor_tabs = nullptr;
    FileTree* file_tree_ = nullptr;
    QTabWidget* extensions = nullptr;
    ExtensionsSettings* ext_enabled = nullptr;
    AboutDialog* about_window = nullptr;
    // The Git commands beyond the menu's seven; Commit and Merge end there too.
    GitCommands* git_commands_ = nullptr;
    WindowControls controls_;
    tavri::OpenProject project_;
    QList<QPointer<EditorTab>> detached_editors_;
    bool restarting_ = false;

    // Program runs: their worker threads (made on first use, a child of the window) and the
    // standard input their scripts read.
    tavri::ProgramRunner* program_runs = nullptr;
    QString run_input;

    // The unknown encoding in the settings is said once per run, not once per file.
    bool unknown_encoding_told_ = false;
    // open_paths: what is left to open, the next batch's timer, and whether a batch is running
    // (a dialog inside one turns the event loop, which must not start another).
    void open_next_batch();
    QStringList pending_paths_;
    qsizetype pending_done_ = 0;
    QTimer* open_timer_ = nullptr;
    bool opening_batch_ = false;
    // The files sel_tab selects in the tree while many tabs come in at once, selected in one go
    // when the tab container lays out again; `expand` opens the folders above.
    struct TreeMark {
        QString path;
        bool expand = false;
    };
    void select_in_tree(const TreeMark& mark);
    void select_in_tree_now(const QList<TreeMark>& marks);
    QList<TreeMark> pending_tree_marks_;
    // Openings recorded while many tabs come in at once, put in the "History" group together.
    void record_pending_openings();
    QStringList pending_history_;
};
