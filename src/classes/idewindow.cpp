/*
 * Builds the main window and ties its parts to the stored settings. The constructor opens the
 * stores, creates tabs, tree, panel, tool bar and menus without texts, then applies defaults,
 * style, widths, extensions and language before it shows the window. Choices made later in the
 * settings dialog go through the same select functions, which store a value and apply it at once.
 * The dialog itself is built on first use, so code that touches it tests settings_window or runs
 * from the dialog's own signals.
 */
#include "idewindow.h"

#include "aboutdialog.h"
#include "defaults.h"
#include "editortab.h"
#include "extensionssettings.h"
#include "filetree.h"
#include "functions.h"
#include "gitcommands.h"
#include "gitrepo.h"
#include "keyboardnavigation.h"
#include "labels.h"
#include "mnemonics.h"
#include "paintbufferprefault.h"
#include "paths.h"
#include "qttranslation.h"
#include "searchcommands.h"
#include "settings.h"
#include "settingsdialog.h"
#include "startup.h"
#include "tabbar.h"
#include "tabwidget.h"
#include "texts.h"
#include "treeview.h"
#include "whenidle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>

using tavri::text;

namespace {

// The extension panel's width when it has none of its own.
constexpr int USABLE_PANEL_WIDTH = 225;
// The start's update check runs this long after the window is first idle: the window manager
// activates a new window just after its first paint, and the repaint that follows waits for the
// display server, which the check would compete with for the processor.
constexpr int START_UPDATE_CHECK_AFTER_IDLE_MS = 1000;
// The idle wait ends after this long at the latest (a window that never shows).
constexpr int START_UPDATE_CHECK_AT_LATEST_MS = 3000;

}  // namespace

// The order of the steps matters. Language and style defaults are applied through select_language
// and select_style, and the first of these labels the actions, menus and dialogs, so all of them
// must exist by then. Extensions start before the final select_language, so that their pages
// receive the language too, and before show_ide, so that the panel's width is settled when the
// window appears.
IdeWindow::IdeWindow(const std::function<void(WindowFace&)>& start_extensions)
{
    // 1. Window basics.
    setWindowTitle(QStringLiteral("Tavri"));
    setMinimumSize(300, 200);
    resize(1000, 700);
    setAcceptDrops(true);

    // 2. Settings groups.
    settings = tavri::open_group(QStringLiteral("Settings"));
    options = tavri::open_group(QStringLiteral("Options"));
    history = tavri::open_group(QStringLiteral("History"));
    history_group_ = std::make_unique<tavri::HistoryGroup>(*history);
    events_ = new WindowEvents(this);

    // 3-4. The settings dialog and its style buttons are built when it is first shown
    // (settings_dialog()); the stored values it would show are applied from the store.

    // 5. Editor tab container.
    editor_tabs = new TabWidget(this);
    editor_tabs->setTabsClosable(true);
    editor_tabs->setMovable(true);
    connect(editor_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) { close_tab(index); });
    connect(editor_tabs, &QTabWidget::currentChanged, this, [this] {
        sel_tab();
        Q_EMIT events_->current_changed(current_editor());
    });
    // While the tab widget's layout is held back, tree marks and openings are collected; this
    // works them off. std::exchange empties pending_tree_marks_ before the call, so marks added
    // during it are kept for the next time instead of being lost.
    connect(editor_tabs, &TabWidget::layout_resumed, this, [this] {
        select_in_tree_now(std::exchange(pending_tree_marks_, {}));
        record_pending_openings();
    });
    connect(editor_tabs->empty_widget, &QPushButton::clicked, this, [this] { open_file(); });
    TabBarMenu* tab_menu = editor_tabs->tab_bar_menu;
    connect(tab_menu, &TabBarMenu::close_requested, this, &IdeWindow::close_page);
    connect(tab_menu, &TabBarMenu::close_all_requested, this, &IdeWindow::close_all_pages);
    connect(tab_menu, &TabBarMenu::new_window_requested, this, &IdeWindow::new_window);
    // The tab menu names the page it was opened on, which need not be the current one; the tool
    // bar's actions call the same functions without a page.
    connect(tab_menu, &TabBarMenu::start_requested, this, [this](QWidget* page) { start_program(page); });
    connect(tab_menu, &TabBarMenu::debug_requested, this, [this](QWidget* page) { debug_program(page); });

    // 6. File model and tree, with its context menu; what it opens goes through add_tab.
    file_tree_ = new FileTree(this);
    connect(file_tree_, &FileTree::open_requested, this, [this](const QString& path) { add_tab(path); });
    connect(file_tree_, &FileTree::file_renamed, this, &IdeWindow::rename_open_tabs);
    connect(file_tree_->menu, &TreeViewMenu::show_changes_requested, this,
            [this](const QStringList& paths) { git_show_changes(paths); });

    // 7. Extension panel.
    extensions = new QTabWidget(this);
    extensions->setTabPosition(QTabWidget::East);
    extensions->setMovable(true);
    extensions->setMinimumWidth(20);

    // 8. Splitter.
    controls_.splitter = new QSplitter(this);
    controls_.splitter->addWidget(file_tree_);
    controls_.splitter->addWidget(editor_tabs);
    controls_.splitter->addWidget(extensions);
    // Index 1 is the editors and index 2 the extension panel; neither can be dragged shut. The
    // file tree at index 0 keeps Qt's default and can be.
    controls_.splitter->setCollapsible(1, false);
    controls_.splitter->setCollapsible(2, false);
    setCentralWidget(controls_.splitter);

    // 9. Extension list dialog.
    ext_enabled = new ExtensionsSettings(this);
    // The dialog is closed only when restart() reports true; otherwise it stays open with the
    // user's changes in view.
    connect(ext_enabled, &ExtensionsSettings::restart_wanted, this, [this] {
        if (restart())
            ext_enabled->reject();
    });

    // 10-11. Tool bar and menus.
    build_tool_bar();
    build_menus();
    // Needs the Edit menu from build_menus. The object is not kept in a member: relabel finds it
    // again among the window's children.
    controls_.edit_menu->addAction((new KeyboardNavigation(this, editor_tabs))->go_to_line_btn);

    // 12-14. Defaults and the stored style.
    apply_settings_defaults();
    // On a first start the default style has just been stored and applied, and select_style then
    // finds both unchanged and does no work. On later starts this is the call that applies the
    // stored style.
    select_style(tavri::read_text(*settings, QStringLiteral("Style")));
    apply_options_defaults();

    // 15-16. Pane widths; the settings dialog is bound when it is built.
    apply_splitter_sizes();

    // 17. No project yet (project_ starts empty).

    // 18-19. Extensions.
    if (start_extensions)
        start_extensions(*this);
    // Whether the panel is seen depends on the pages the extensions have added by now; without
    // any, the editors get its width.
    if (extensions->count() > 0)
        show_extension_panel();
    else
        extensions->hide();

    // 20-23. Labels, showing, update check, empty position labels.
    select_language(tavri::read_text(*settings, QStringLiteral("Language")));
    show_ide();
    // The check loads the network module and the system's certificates on a worker: it waits
    // until the window is painted, answering and activated, so it takes no processor from them.
    new tavri::WhenIdle(this, [this] {
        QTimer::singleShot(START_UPDATE_CHECK_AFTER_IDLE_MS, this, [this] { check_updates(false); });
    }, START_UPDATE_CHECK_AT_LATEST_MS);
    // Removes the "0:0" and "()" that build_tool_bar put into the two labels.
    controls_.position_code->setText(QString());
    controls_.selection_code->setText(QString());
}

IdeWindow::~IdeWindow() = default;

// Needs settings_window to be set. "System" comes first when it exists, and the loop below leaves
// it out so that it does not appear twice. The button of the stored style is checked without
// applying anything: setChecked does not emit clicked, which is the signal connected here.
void IdeWindow::fill_style_buttons()
{
    const QString stored = tavri::read_text(*settings, QStringLiteral("Style"));
    auto add_button = [this, &stored](const QString& name) {
        auto button = new QRadioButton(name, settings_window->style_select_group);
        button->setChecked(name == stored);
        settings_window->style_select_layout->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this, button] { select_style(tavri::plain_label(button->text())); });
    };
    // style_text reports through its second argument whether the style exists; the sheet it
    // returns is not needed here.
    bool has_system = false;
    tavri::style_text(QStringLiteral("System"), &has_system);
    if (has_system)
        add_button(QStringLiteral("System"));
    for (const auto& [name, sheet] : tavri::style())
        if (name != QLatin1String("System"))
            add_button(name);
}

// The actions get shortcuts but no texts here; relabel supplies those. The labels are created with
// the tool bar as parent and appear in the order of the addWidget calls at the end.
void IdeWindow::build_tool_bar()
{
    controls_.tool_bar = new QToolBar(this);
    controls_.tool_bar->setMovable(false);
    // With this policy a right click only emits a signal, so the main window's own context menu,
    // which could hide the tool bar, does not open.
    controls_.tool_bar->setContextMenuPolicy(Qt::CustomContextMenu);
    addToolBar(Qt::BottomToolBarArea, controls_.tool_bar);

    controls_.start_btn = new QAction(this);
    controls_.start_btn->setShortcut(QKeySequence(QStringLiteral("F5")));
    // The lambda drops the checked flag that triggered carries, so start_program runs with its
    // default argument.
    connect(controls_.start_btn, &QAction::triggered, this, [this] { start_program(); });
    controls_.debug_btn = new QAction(this);
    controls_.debug_btn->setShortcut(QKeySequence(QStringLiteral("Shift+F5")));
    connect(controls_.debug_btn, &QAction::triggered, this, [this] { debug_program(); });
    controls_.tool_bar->addAction(controls_.start_btn);
    controls_.tool_bar->addAction(controls_.debug_btn);
    controls_.tool_bar->addSeparator();

    controls_.exit_code = new QLabel(QStringLiteral("-"), controls_.tool_bar);
    controls_.exit_code->setObjectName(QStringLiteral("exit_code"));
    auto empty = new QWidget(controls_.tool_bar);
    empty->setObjectName(QStringLiteral("empty"));
    // The expanding, empty widget takes up the free width and pushes the position and selection
    // labels to the right edge, leaving the exit code on the left.
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    controls_.position_code = new QLabel(QStringLiteral("0:0"), controls_.tool_bar);
    // Both labels on the right share the object name of the exit code label, so one style sheet
    // rule for #exit_code covers all three. A search by that name cannot tell them apart; use the
    // members of controls_.
    controls_.position_code->setObjectName(QStringLiteral("exit_code"));
    controls_.selection_code = new QLabel(QStringLiteral("()"), controls_.tool_bar);
    controls_.selection_code->setObjectName(QStringLiteral("exit_code"));
    controls_.tool_bar->addWidget(controls_.exit_code);
    controls_.tool_bar->addWidget(empty);
    controls_.tool_bar->addWidget(controls_.position_code);
    controls_.tool_bar->addWidget(controls_.selection_code);
}

namespace {
// Makes an action that has no text and is in no menu yet: the caller places it, and relabel names
// it. An empty key sequence leaves it without a shortcut.
QAction* make_action(QObject* parent, QKeySequence shortcut = {})
{
    auto action = new QAction(parent);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}
}  // namespace

// The order of the calls is the order on the menu bar, with Settings standing between View and
// Project as a plain action. SearchCommands is given the Edit and Project menus, so it must follow
// the functions that create them.
void IdeWindow::build_menus()
{
    menuBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    build_file_menu();
    build_edit_menu();
    build_view_menu();
    controls_.settings_btn = make_action(this);
    // settings_dialog() is called inside the lambda, so the dialog is built at the first click and
    // not while the window starts.
    connect(controls_.settings_btn, &QAction::triggered, this, [this] { settings_dialog()->exec(); });
    menuBar()->addAction(controls_.settings_btn);
    build_project_menu();
    // Replace and Find in files live in a class of their own and reach the window through these.
    new SearchCommands(this, controls_.edit_menu, controls_.proj_menu);
    build_git_menu();
    build_about_menu();
    controls_.download_btn = make_action(this);
    connect(controls_.download_btn, &QAction::triggered, this, &IdeWindow::open_download_page);
}

void IdeWindow::build_file_menu()
{
    controls_.file_menu = menuBar()->addMenu(QString());
    controls_.new_btn = make_action(this, QKeySequence::New);
    connect(controls_.new_btn, &QAction::triggered, this, &IdeWindow::new_file);
    controls_.open_btn = make_action(this, QKeySequence::Open);
    connect(controls_.open_btn, &QAction::triggered, this, &IdeWindow::open_file);
    controls_.file_menu->addAction(controls_.new_btn);
    controls_.file_menu->addAction(controls_.open_btn);
    controls_.file_menu->addSeparator();
    controls_.history_btn = controls_.file_menu->addMenu(QString());
    // QMenu shows no tool tips by default. Here they carry the full paths.
    controls_.history_btn->setToolTipsVisible(true);
    controls_.delete_history_btn = make_action(this);
    connect(controls_.delete_history_btn, &QAction::triggered, this, &IdeWindow::delete_history);
    // A recent file's item holds its path as tool tip.
    connect(controls_.history_btn, &QMenu::triggered, this, [this](QAction* item) {
        // The menu's triggered signal also reports the delete action when it is an item there. An
        // action without a tool tip of its own returns its text as tool tip, so without this test
        // the action's label would be opened as a path.
        if (item != controls_.delete_history_btn)
            add_tab(item->toolTip());
    });
    // Comes after the submenu and the delete action have been made, as the menu is filled from
    // both.
    update_history_menu();
    controls_.file_menu->addSeparator();
    controls_.save_btn = make_action(this, QKeySequence::Save);
    connect(controls_.save_btn, &QAction::triggered, this, [this] { save_file(); });
    controls_.save_as_btn = make_action(this, QKeySequence::SaveAs);
    connect(controls_.save_as_btn, &QAction::triggered, this, &IdeWindow::save_as);
    controls_.file_menu->addAction(controls_.save_btn);
    controls_.file_menu->addAction(controls_.save_as_btn);
    controls_.file_menu->addSeparator();
    controls_.exit_btn = make_action(this, QKeySequence(QStringLiteral("Alt+F4")));
    connect(controls_.exit_btn, &QAction::triggered, this, &QWidget::close);
    controls_.file_menu->addAction(controls_.exit_btn);
}

void IdeWindow::build_edit_menu()
{
    controls_.edit_menu = menuBar()->addMenu(QString());
    // The menu starts disabled, as there is no editor yet for its items to act on.
    controls_.edit_menu->setEnabled(false);
    // Handed to add_edit_actions as the way to make an item: it creates the action with the given
    // standard shortcut and appends it to the menu. The menu's order is therefore the order in
    // which that function asks for actions.
    auto edit_action = [this](QKeySequence::StandardKey shortcut) {
        QAction* action = make_action(this, shortcut);
        controls_.edit_menu->addAction(action);
        return action;
    };
    // The items act on the current tab's editor, when there is one.
    add_edit_actions(controls_.edit_menu, edit_action, this, [this](Edit edit) {
        // current_editor() may be null, for example with no tab open; the command is then dropped.
        if (EditorTab* editor = current_editor())
            apply(editor, edit);
    });
    controls_.edit_menu->addSeparator();
    controls_.find_btn = make_action(this, QKeySequence::Find);
    connect(controls_.find_btn, &QAction::triggered, this, &IdeWindow::show_find_window);
    controls_.edit_menu->addAction(controls_.find_btn);
}

void IdeWindow::build_view_menu()
{
    controls_.view_menu = menuBar()->addMenu(QString());
    controls_.terminal_btn = make_action(this, QKeySequence(QStringLiteral("Ctrl+T")));
    connect(controls_.terminal_btn, &QAction::triggered, this, &IdeWindow::start_terminal);
    controls_.monitor_btn = make_action(this);
    connect(controls_.monitor_btn, &QAction::triggered, this, &IdeWindow::show_monitor);
    controls_.presentation_btn = make_action(this);
    // make_action takes a single shortcut, so the pair is set here. The first one is the one Qt
    // shows in the menu.
    controls_.presentation_btn->setShortcuts({QKeySequence(QStringLiteral("Ctrl+F11")), QKeySequence(QStringLiteral("F11"))});
    connect(controls_.presentation_btn, &QAction::triggered, this, &IdeWindow::presentation_mode);
    controls_.ext_list_btn = make_action(this, QKeySequence(QStringLiteral("Ctrl+Shift+X")));
    // Connects straight to the dialog, so ext_enabled must exist before the menus are built; the
    // constructor creates it one step earlier.
    connect(controls_.ext_list_btn, &QAction::triggered, ext_enabled, &QDialog::exec);
    for (QAction* action : {controls_.terminal_btn, controls_.monitor_btn, controls_.presentation_btn, controls_.ext_list_btn})
        controls_.view_menu->addAction(action);
}

void IdeWindow::build_project_menu()
{
    controls_.proj_menu = menuBar()->addMenu(QString());
    controls_.new_proj_btn = make_action(this);
    // New and Open are wrapped in lambdas so that the action's checked flag is not passed on as
    // their first argument.
    connect(controls_.new_proj_btn, &QAction::triggered, this, [this] { new_project(); });
    controls_.open_proj_btn = make_action(this);
    connect(controls_.open_proj_btn, &QAction::triggered, this, [this] { open_project(); });
    controls_.save_proj_btn = make_action(this);
    connect(controls_.save_proj_btn, &QAction::triggered, this, &IdeWindow::save_project);
    controls_.close_proj_btn = make_action(this);
    connect(controls_.close_proj_btn, &QAction::triggered, this, &IdeWindow::close_project);
    controls_.settings_proj_btn = make_action(this);
    connect(controls_.settings_proj_btn, &QAction::triggered, this, &IdeWindow::project_settings);
    for (QAction* action : {controls_.new_proj_btn, controls_.open_proj_btn, controls_.save_proj_btn, controls_.close_proj_btn})
        controls_.proj_menu->addAction(action);
    controls_.proj_menu->addSeparator();
    controls_.proj_menu->addAction(controls_.settings_proj_btn);
}

void IdeWindow::build_git_menu()
{
    controls_.git_menu = menuBar()->addMenu(QStringLiteral("Git"));
    // Makes one item from a label and a member function. The labels are fixed English words and
    // relabel leaves this menu alone, so a language change does not touch it.
    auto git_action = [this](const char* label, void (IdeWindow::*operation)()) {
        QAction* action = controls_.git_menu->addAction(QString::fromLatin1(label));
        connect(action, &QAction::triggered, this, operation);
        return action;
    };
    controls_.git_open_btn = git_action("Open", &IdeWindow::git_open);
    controls_.git_init_btn = git_action("Init", &IdeWindow::git_init);
    controls_.git_clone_btn = git_action("Clone", &IdeWindow::git_clone);
    controls_.branch = git_action("Branch", &IdeWindow::git_change_branch);
    controls_.commit = git_action("Commit", &IdeWindow::git_commit);
    controls_.push = git_action("Push", &IdeWindow::git_push);
    controls_.merge = git_action("Merge", &IdeWindow::git_merge);
    // Beyond the seven commands.
    QAction* show_changes = controls_.git_menu->addAction(QStringLiteral("Show changes"));
    show_changes->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    connect(show_changes, &QAction::triggered, this, [this] { git_show_changes(); });
    // The repository and the selected paths are passed as functions, not as values: both change
    // while the window lives, and GitCommands can ask for the state at the moment it needs it.
    git_commands_ = new GitCommands(this, controls_.git_menu,
                                    {[this] { return project_.repository(); }, [this] { return file_tree_->menu->selected_paths(); }});
}

void IdeWindow::build_about_menu()
{
    controls_.about_menu = menuBar()->addMenu(QString());
    // Created before its action, because the connection below takes it as the receiver.
    about_window = new AboutDialog(this);
    controls_.about_btn = make_action(this);
    connect(controls_.about_btn, &QAction::triggered, about_window, &QDialog::exec);
    controls_.feedback_btn = make_action(this);
    connect(controls_.feedback_btn, &QAction::triggered, this, &IdeWindow::open_feedback_page);
    controls_.check_updates_btn = make_action(this);
    // The argument tells this check, asked for by the user, from the one at start, which passes
    // false.
    connect(controls_.check_updates_btn, &QAction::triggered, this, [this] { check_updates(true); });
    controls_.about_menu->addAction(controls_.about_btn);
    controls_.about_menu->addAction(controls_.feedback_btn);
    controls_.about_menu->addSeparator();
    controls_.about_menu->addAction(controls_.check_updates_btn);
}

// Fills in each missing key by itself, so values already stored are kept and a store that lacks a
// single key gets just that one. It may run only after the menus and dialogs exist, because
// select_language labels them.
void IdeWindow::apply_settings_defaults()
{
    auto absent = [this](const char* key) { return !settings->contains(QLatin1String(key)); };
    for (const char* key : {"Autorun", "Autosave"})
        if (absent(key))
            settings->setValue(QLatin1String(key), 0);
    for (const char* key : {"Recent", "Completer"})
        if (absent(key))
            settings->setValue(QLatin1String(key), 1);
    // A font is picked once and then stored: Consolas at 12 points if the system has it, otherwise
    // the application's font. Later starts use the stored one even if the set of installed fonts
    // has changed.
    if (absent("Font")) {
        const QFont font = QFontDatabase::families().contains(QStringLiteral("Consolas"))
                               ? QFont(QStringLiteral("Consolas"), 12)
                               : QApplication::font();
        settings->setValue(QStringLiteral("Font"), font);
    }
    // select_language and select_style write their keys themselves, so no setValue is needed for
    // these two.
    if (absent("Language"))
        select_language(QStringLiteral("en"));
    if (absent("Style"))
        select_style(QStringLiteral("System"));
    if (absent("Encoding")) {
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        // Remembered for settings_dialog, which checks the "System" button when this is set. The
        // dialog does not exist yet at this point.
        check_system_style_ = true;
    }
    if (absent("Tab size"))
        settings->setValue(QStringLiteral("Tab size"), 4);
}

// Unlike the settings, these are written as a whole and only into an empty group; if one key is
// there, nothing is added. The three widths follow the splitter's order: tree 215, editors 775,
// panel 10, which makes up the window's first width of 1000.
void IdeWindow::apply_options_defaults()
{
    if (!options->allKeys().isEmpty())
        return;
    // The panel's 10 px are widened once it has pages (show_extension_panel).
    tavri::write_int_list(*options, QStringLiteral("Splitter"), {215, 775, 10});
    options->setValue(QStringLiteral("Folder"), tavri::USER());
    options->setValue(QStringLiteral("Geometry"), QStringLiteral("Not init"));
}

void IdeWindow::apply_splitter_sizes()
{
    // Absent or malformed widths leave Qt's own.
    if (const auto sizes = tavri::read_int_list(*options, QStringLiteral("Splitter")); sizes && sizes->size() == 3)
        controls_.splitter->setSizes(*sizes);
}

// Builds the dialog at the first call and returns the same one afterwards. The pointer is set
// before the helpers run, because they reach the dialog through settings_window. Labelling is
// needed here because the language was chosen while there was no dialog to label.
SettingsDialog* IdeWindow::settings_dialog()
{
    if (settings_window)
        return settings_window;
    settings_window = new SettingsDialog(this);
    connect(settings_window, &SettingsDialog::restart_wanted, this, [this] { restart(); });
    fill_style_buttons();
    if (check_system_style_)
        for (QRadioButton* button : settings_window->style_select_group->findChildren<QRadioButton*>())
            if (tavri::plain_label(button->text()) == QLatin1String("System"))
                button->setChecked(true);
    bind_settings_dialog();
    relabel_settings_dialog(tavri::current_language());
    // disable_autorun_box may have been called before the dialog existed; its request is carried
    // out now.
    if (autorun_locked_)
        disable_autorun_box();
    return settings_window;
}

// The controls are filled first and connected afterwards. With the connections made earlier,
// filling them would fire the change signals and write every value back to the store, and setting
// the font family would run select_font while the size still had its initial value.
void IdeWindow::bind_settings_dialog()
{
    SettingsDialog* dialog = settings_window;
    const QString code = tavri::read_text(*settings, QStringLiteral("Language"));
    // A combo box index is used as an index into LANGUAGES(), here and in the handler below, so
    // both lists must have the same order. A stored code that is not in the list leaves the box as
    // it is.
    for (int i = 0; i < tavri::LANGUAGES().size(); ++i)
        if (tavri::LANGUAGES()[i].second == code)
            dialog->language->setCurrentIndex(i);
    const int encoding_index = tavri::ENCODINGS().indexOf(tavri::read_text(*settings, QStringLiteral("Encoding")));
    // indexOf gives -1 for an encoding that is not offered; the box then keeps its entry and the
    // stored name stays untouched.
    if (encoding_index >= 0)
        dialog->encoding->setCurrentIndex(encoding_index);
    dialog->autorun->setChecked(tavri::read_flag(*settings, QStringLiteral("Autorun")));
    dialog->autosave->setChecked(tavri::read_flag(*settings, QStringLiteral("Autosave")));
    dialog->recent->setChecked(tavri::read_flag(*settings, QStringLiteral("Recent")));
    dialog->completer->setChecked(tavri::read_flag(*settings, QStringLiteral("Completer")));
    dialog->tab_size->setValue(tavri::read_int(*settings, QStringLiteral("Tab size")).value_or(4));
    if (const auto font = tavri::read_font(*settings, QStringLiteral("Font"))) {
        dialog->fonts->setCurrentText(font->family());
        dialog->font_size->setValue(font->pointSize());
    }

    connect(dialog->language, &QComboBox::currentIndexChanged, this,
            [this](int index) { select_language(tavri::LANGUAGES().value(index).second); });
    connect(dialog->encoding, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { settings->setValue(QStringLiteral("Encoding"), name); });
    // The key is captured as a bare pointer, which is sound for the string literals passed below
    // because they live as long as the program. Values are stored as 1 or 0, the same form
    // apply_settings_defaults writes.
    auto bind_switch = [this](QCheckBox* box, const char* key) {
        connect(box, &QCheckBox::toggled, this,
                [this, key](bool on) { settings->setValue(QLatin1String(key), on ? 1 : 0); });
    };
    // Not bound with bind_switch, because this switch must also change the user's start-up entry.
    connect(dialog->autorun, &QCheckBox::toggled, this, &IdeWindow::autorun_check);
    bind_switch(dialog->autosave, "Autosave");
    bind_switch(dialog->recent, "Recent");
    bind_switch(dialog->completer, "Completer");
    connect(dialog->tab_size, &QSpinBox::valueChanged, this,
            [this](int size) { settings->setValue(QStringLiteral("Tab size"), size); });
    // Both font controls lead to select_font, which ignores what the signals carry and reads
    // family and size from the two controls together.
    connect(dialog->fonts, &QComboBox::currentTextChanged, this, &IdeWindow::select_font);
    connect(dialog->font_size, &QSpinBox::valueChanged, this, &IdeWindow::select_font);
}

// "Geometry" holds either a rectangle or a word. A rectangle is tried first, then "Maximized", and
// everything else counts as a first start.
void IdeWindow::show_ide()
{
    const QVariant geometry = options->value(QStringLiteral("Geometry"));
    if (const auto rect = tavri::read_rect(*options, QStringLiteral("Geometry"))) {
        // A stored size from another set of screens (or a damaged store) stays on these.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        // The available areas leave out task bars and the like, so the window is not fitted
        // underneath them.
        setGeometry(tavri::fit_on_screens(*rect, screens));
        show();
    } else if (geometry.toString() == QLatin1String("Maximized")) {
        showMaximized();
    } else {
        // "Not init", absent or unreadable: the size of a first start.
        resize(1000, 700);
        show();
    }
    PaintBufferPrefault::start(this);
}

// Two codes are in play: the given one is stored as it is, and the effective one is used for
// texts. The translation is loaded before relabel, which asks current_language() for its code. The
// write is skipped when nothing changes, as at a start with the stored language.
void IdeWindow::select_language(const QString& language)
{
    // A stored code that is not one of the five is shown as English and left as it is.
    if (settings->value(QStringLiteral("Language")).toString() != language)
        settings->setValue(QStringLiteral("Language"), language);
    const QString code = tavri::effective_language(language);
    tavri::load_qt_translation(code);
    relabel();
    for (int i = 0; i < extensions->count(); ++i) {
        QWidget* page = extensions->widget(i);
        // An extension page need not support languages. The meta-object is asked first, since
        // invoking a method that does not exist would log a warning; the signature must be spelled
        // exactly in this normalized form.
        if (page->metaObject()->indexOfMethod("select_language(QString)") < 0)
            continue;
        // A direct call: the page has taken over the language before the loop moves on.
        QMetaObject::invokeMethod(page, "select_language", Qt::DirectConnection, Q_ARG(QString, code));
    }
}

// Sets the texts anew from the current language and can be called any number of times. It uses the
// actions, menus and extension dialog without testing them, so it must not run before they are
// built; the settings dialog is the part that may still be absent. The project settings action
// shares the text key of the general settings.
void IdeWindow::relabel()
{
    const QString code = tavri::current_language();
    tavri::label_actions(code, {{controls_.new_btn, "new_btn"}, {controls_.open_btn, "open_btn"}, {controls_.save_btn, "save_btn"},
                                {controls_.save_as_btn, "save_as_btn"}, {controls_.delete_history_btn, "delete_history_btn"},
                                {controls_.exit_btn, "exit_btn"}, {controls_.settings_btn, "settings_btn"}, {controls_.start_btn, "start_btn"},
                                {controls_.debug_btn, "debug_btn"}, {controls_.terminal_btn, "terminal_btn"},
                                {controls_.new_proj_btn, "new_proj_btn"}, {controls_.open_proj_btn, "open_proj_btn"},
                                {controls_.save_proj_btn, "save_proj_btn"}, {controls_.close_proj_btn, "close_proj_btn"},
                                {controls_.settings_proj_btn, "settings_btn"}, {controls_.about_btn, "about_btn"},
                                {controls_.feedback_btn, "feedback_btn"}, {controls_.check_updates_btn, "check_btn"},
                                {controls_.download_btn, "download_btn"}, {controls_.monitor_btn, "monitor_btn"},
                                {controls_.presentation_btn, "presentation_btn"}, {controls_.ext_list_btn, "extensions_btn"},
                                {controls_.find_btn, "find_btn"}});
    label_edit_actions(code);
    if (settings_window)
        relabel_settings_dialog(code);
    editor_tabs->empty_widget->setText(text("open_btn", code));
    controls_.file_menu->setTitle(text("file_menu", code));
    controls_.history_btn->setTitle(text("history_btn", code));
    controls_.proj_menu->setTitle(text("proj_menu", code));
    controls_.about_menu->setTitle(text("about_menu", code));
    controls_.view_menu->setTitle(text("view_btn", code));
    controls_.edit_menu->setTitle(text("edit_btn", code));
    ext_enabled->setWindowTitle(text("extensions_btn", code));
    ext_enabled->import_btn->setText(text("import_btn", code));
    ext_enabled->relabel_environment(code);
    if (auto keys = findChild<KeyboardNavigation*>())
        keys->relabel(code);
}

// The caller must make sure that settings_window is set: relabel tests it, and settings_dialog
// calls this just after building the dialog.
void IdeWindow::relabel_settings_dialog(const QString& code)
{
    settings_window->setWindowTitle(text("settings_btn", code));
    settings_window->autorun->setText(text("autorun", code));
    settings_window->autosave->setText(text("autosave", code));
    settings_window->recent->setText(text("recent", code));
    settings_window->completer->setText(text("completer", code));
    settings_window->tab_size->setPrefix(text("tab_size", code));
    settings_window->style_select_group->setTitle(text("style_select_group", code));
    settings_window->font_select_group->setTitle(text("font_select_group", code));
    settings_window->relabel_language_buttons(code);
}

// An unknown name changes nothing, neither the store nor the look, so a stored style that no
// longer exists is left in place.
void IdeWindow::select_style(const QString& style_name)
{
    bool found = false;
    const QString sheet = tavri::style_text(style_name, &found);
    if (!found)
        return;
    // Unchanged, it is not written: every write makes the store rewrite its file.
    if (tavri::read_text(*settings, QStringLiteral("Style")) != style_name)
        settings->setValue(QStringLiteral("Style"), style_name);
    // Applying a sheet polishes every widget again; a first start names the same one twice.
    const QString applied = tavri::applied_style_sheet(sheet);
    // The comparison uses the text that applied_style_sheet returns, because that is what was
    // handed to the application last time; comparing the raw sheet could miss that it is already
    // in use.
    if (qApp->styleSheet() != applied)
        qApp->setStyleSheet(applied);
}

// Runs from the dialog's signals, so settings_window is set. A change of the size from 12 to 14
// keeps the family, as both are read anew. The font is stored first, then given to the open
// editors; pages of other kinds are passed over by the cast.
void IdeWindow::select_font()
{
    const QFont font(settings_window->fonts->currentText(), settings_window->font_size->value());
    settings->setValue(QStringLiteral("Font"), font);
    // Tabs in detached windows take the stored font when they come back.
    for (int i = 0; i < editor_tabs->count(); ++i)
        if (auto tab = qobject_cast<EditorTab*>(editor_tabs->widget(i)))
            tab->setFont(font);
}

void IdeWindow::autorun_check()
{
    const bool enabled = settings_window->autorun->isChecked();
    settings->setValue(QStringLiteral("Autorun"), enabled ? 1 : 0);
    // The start-up entry lies outside the settings store and changing it can fail, which the user
    // is told.
    if (!tavri::set_autorun(enabled))
        QMessageBox::warning(this, text("warning_text", tavri::current_language()),
                             QStringLiteral("Cannot change the start-up entry \"Tavri\" of this user."));
}

void IdeWindow::disable_autorun_box()
{
    // The flag is set even without a dialog, so that settings_dialog can call this again once the
    // box exists.
    autorun_locked_ = true;
    if (!settings_window)
        return;
    settings_window->autorun->setEnabled(false);
    settings_window->autorun->setStyleSheet(QStringLiteral("font: italic;"));
}

// Shows the panel and widens it if it is too narrow to use. With the first-start widths 215, 775
// and 10, the panel is below its minimum of 20: it gets min(225, max(387, 20)) = 225, the editors
// give up 215 and keep 560, and the sum stays 1000.
void IdeWindow::show_extension_panel()
{
    extensions->show();
    // Narrower than the panel can be dragged: the old first-start width, or a panel that was
    // hidden at the last exit. It takes its width from the editors.
    // Before the window is laid out the controls_.splitter knows only the widths it was given.
    QList<int> sizes = controls_.splitter->sizes();
    if (!isVisible())
        sizes = tavri::read_int_list(*options, QStringLiteral("Splitter")).value_or(sizes);
    // A width at or above the minimum is one the user can have chosen, so it is kept. A list
    // without exactly three widths cannot be matched to the panes and is left alone.
    if (sizes.size() != 3 || sizes[2] >= extensions->minimumWidth())
        return;
    // The panel takes at most half of the editors' width. With editors at 300 and the panel at 10
    // it gets 150 instead of 225, and 160 remain for the editors.
    const int width = std::min(USABLE_PANEL_WIDTH, std::max(sizes[1] / 2, extensions->minimumWidth()));
    // The lower bound of 0 matters when the editors have hardly any width: the panel's minimum
    // could otherwise make theirs negative.
    sizes[1] = std::max(sizes[1] - (width - sizes[2]), 0);
    sizes[2] = width;
    controls_.splitter->setSizes(sizes);
}
