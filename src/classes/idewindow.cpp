#include "idewindow.h"

#include "aboutdialog.h"
#include "defaults.h"
#include "editortab.h"
#include "extensionssettings.h"
#include "filetree.h"
#include "functions.h"
#include "gitrepo.h"
#include "labels.h"
#include "settings.h"
#include "settingsdialog.h"
#include "startup.h"
#include "tabwidget.h"
#include "texts.h"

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

IdeWindow::IdeWindow()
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
    ext_list = tavri::open_group(QStringLiteral("Extensions"));

    // 3-4. Settings dialog and its style buttons.
    settings_window = new SettingsDialog(this);
    fill_style_buttons();

    // 5. Editor tab container.
    editor_tabs = new TabWidget(this);
    editor_tabs->setTabsClosable(true);
    editor_tabs->setMovable(true);
    connect(editor_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) { close_tab(index); });
    connect(editor_tabs, &QTabWidget::currentChanged, this, [this] { sel_tab(); });
    connect(editor_tabs->empty_widget, &QPushButton::clicked, this, [this] { open_file(); });

    // 6. File model and tree, with its context menu; what it opens goes through add_tab.
    file_tree = new FileTree(this);
    model = file_tree->files;
    tree = file_tree;
    tree_menu = file_tree->menu;
    connect(file_tree, &FileTree::open_requested, this, [this](const QString& path) { add_tab(path); });
    connect(file_tree, &FileTree::file_renamed, this, &IdeWindow::rename_open_tabs);

    // 7. Extension panel.
    extensions = new QTabWidget(this);
    extensions->setTabPosition(QTabWidget::East);
    extensions->setMovable(true);
    extensions->setMinimumWidth(20);

    // 8. Splitter.
    splitter = new QSplitter(this);
    splitter->addWidget(tree);
    splitter->addWidget(editor_tabs);
    splitter->addWidget(extensions);
    splitter->setCollapsible(1, false);
    splitter->setCollapsible(2, false);
    setCentralWidget(splitter);

    // 9. Extension list dialog.
    ext_enabled = new ExtensionsSettings(this);
    connect(ext_enabled->list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { extension_enable(item); });

    // 10-11. Tool bar and menus.
    build_tool_bar();
    build_menus();

    // 12-14. Defaults and the stored style.
    apply_settings_defaults();
    select_style(tavri::read_text(*settings, QStringLiteral("Style")));
    apply_options_defaults();

    // 15-16. Pane widths and the settings dialog's bindings.
    apply_splitter_sizes();
    bind_settings_dialog();

    // 17. No project yet.
    project.reset();
    project_path.clear();
    git_repo = nullptr;

    // 18-19. Extensions.
    start_extensions();
    if (extensions->count() > 0)
        show_extension_panel();
    else
        extensions->hide();

    // 20-23. Labels, showing, update check, empty position labels.
    select_language(tavri::read_text(*settings, QStringLiteral("Language")));
    show_ide();
    check_updates(false);
    position_code->setText(QString());
    selection_code->setText(QString());
}

IdeWindow::~IdeWindow()
{
    tavri::free_repository(git_repo);
}

void IdeWindow::fill_style_buttons()
{
    const QString stored = tavri::read_text(*settings, QStringLiteral("Style"));
    auto add_button = [this, &stored](const QString& name) {
        auto button = new QRadioButton(name, settings_window->style_select_group);
        button->setChecked(name == stored);
        settings_window->style_select_layout->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this, button] { select_style(button->text()); });
    };
    bool has_system = false;
    tavri::style_text(QStringLiteral("System"), &has_system);
    if (has_system)
        add_button(QStringLiteral("System"));
    for (const auto& [name, sheet] : tavri::style())
        if (name != QLatin1String("System"))
            add_button(name);
}

void IdeWindow::build_tool_bar()
{
    tool_bar = new QToolBar(this);
    tool_bar->setMovable(false);
    tool_bar->setContextMenuPolicy(Qt::CustomContextMenu);
    addToolBar(Qt::BottomToolBarArea, tool_bar);

    start_btn = new QAction(this);
    start_btn->setShortcut(QKeySequence(QStringLiteral("F5")));
    connect(start_btn, &QAction::triggered, this, [this] { start_program(); });
    debug_btn = new QAction(this);
    debug_btn->setShortcut(QKeySequence(QStringLiteral("Shift+F5")));
    connect(debug_btn, &QAction::triggered, this, [this] { debug_program(); });
    tool_bar->addAction(start_btn);
    tool_bar->addAction(debug_btn);
    tool_bar->addSeparator();

    exit_code = new QLabel(QStringLiteral("-"), tool_bar);
    exit_code->setObjectName(QStringLiteral("exit_code"));
    auto empty = new QWidget(tool_bar);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    position_code = new QLabel(QStringLiteral("0:0"), tool_bar);
    position_code->setObjectName(QStringLiteral("exit_code"));
    selection_code = new QLabel(QStringLiteral("()"), tool_bar);
    selection_code->setObjectName(QStringLiteral("exit_code"));
    tool_bar->addWidget(exit_code);
    tool_bar->addWidget(empty);
    tool_bar->addWidget(position_code);
    tool_bar->addWidget(selection_code);
}

namespace {
QAction* make_action(QObject* parent, QKeySequence shortcut = {})
{
    auto action = new QAction(parent);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}
}  // namespace

void IdeWindow::build_menus()
{
    menuBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    build_file_menu();
    build_edit_menu();
    build_view_menu();
    settings_btn = make_action(this);
    connect(settings_btn, &QAction::triggered, settings_window, &QDialog::exec);
    menuBar()->addAction(settings_btn);
    build_project_menu();
    build_git_menu();
    build_about_menu();
    download_btn = make_action(this);
    connect(download_btn, &QAction::triggered, this, &IdeWindow::open_download_page);
}

void IdeWindow::build_file_menu()
{
    file_menu = menuBar()->addMenu(QString());
    new_btn = make_action(this, QKeySequence::New);
    connect(new_btn, &QAction::triggered, this, &IdeWindow::new_file);
    open_btn = make_action(this, QKeySequence::Open);
    connect(open_btn, &QAction::triggered, this, &IdeWindow::open_file);
    file_menu->addAction(new_btn);
    file_menu->addAction(open_btn);
    file_menu->addSeparator();
    history_btn = file_menu->addMenu(QString());
    history_btn->setToolTipsVisible(true);
    delete_history_btn = make_action(this);
    connect(delete_history_btn, &QAction::triggered, this, &IdeWindow::delete_history);
    update_history_menu();
    file_menu->addSeparator();
    save_btn = make_action(this, QKeySequence::Save);
    connect(save_btn, &QAction::triggered, this, [this] { save_file(); });
    save_as_btn = make_action(this, QKeySequence::SaveAs);
    connect(save_as_btn, &QAction::triggered, this, &IdeWindow::save_as);
    file_menu->addAction(save_btn);
    file_menu->addAction(save_as_btn);
    file_menu->addSeparator();
    exit_btn = make_action(this, QKeySequence(QStringLiteral("Alt+F4")));
    connect(exit_btn, &QAction::triggered, this, &QWidget::close);
    file_menu->addAction(exit_btn);
}

void IdeWindow::build_edit_menu()
{
    edit_menu = menuBar()->addMenu(QString());
    edit_menu->setEnabled(false);
    auto edit_action = [this](QKeySequence::StandardKey shortcut) {
        QAction* action = make_action(this, shortcut);
        edit_menu->addAction(action);
        return action;
    };
    // The items act on the current tab's editor, when there is one.
    add_edit_actions(edit_menu, edit_action, this, [this](Edit edit) {
        if (EditorTab* editor = current_editor())
            apply(editor, edit);
    });
    edit_menu->addSeparator();
    find_btn = make_action(this, QKeySequence::Find);
    connect(find_btn, &QAction::triggered, this, &IdeWindow::show_find_window);
    edit_menu->addAction(find_btn);
}

void IdeWindow::build_view_menu()
{
    view_menu = menuBar()->addMenu(QString());
    terminal_btn = make_action(this, QKeySequence(QStringLiteral("Ctrl+T")));
    connect(terminal_btn, &QAction::triggered, this, &IdeWindow::start_terminal);
    monitor_btn = make_action(this);
    connect(monitor_btn, &QAction::triggered, this, &IdeWindow::show_monitor);
    presentation_btn = make_action(this);
    presentation_btn->setShortcuts({QKeySequence(QStringLiteral("Ctrl+F11")), QKeySequence(QStringLiteral("F11"))});
    connect(presentation_btn, &QAction::triggered, this, &IdeWindow::presentation_mode);
    ext_list_btn = make_action(this, QKeySequence(QStringLiteral("Ctrl+Shift+X")));
    connect(ext_list_btn, &QAction::triggered, ext_enabled, &QDialog::exec);
    for (QAction* action : {terminal_btn, monitor_btn, presentation_btn, ext_list_btn})
        view_menu->addAction(action);
}

void IdeWindow::build_project_menu()
{
    proj_menu = menuBar()->addMenu(QString());
    new_proj_btn = make_action(this);
    connect(new_proj_btn, &QAction::triggered, this, [this] { new_project(); });
    open_proj_btn = make_action(this);
    connect(open_proj_btn, &QAction::triggered, this, [this] { open_project(); });
    save_proj_btn = make_action(this);
    connect(save_proj_btn, &QAction::triggered, this, &IdeWindow::save_project);
    close_proj_btn = make_action(this);
    connect(close_proj_btn, &QAction::triggered, this, &IdeWindow::close_project);
    settings_proj_btn = make_action(this);
    connect(settings_proj_btn, &QAction::triggered, this, &IdeWindow::project_settings);
    for (QAction* action : {new_proj_btn, open_proj_btn, save_proj_btn, close_proj_btn})
        proj_menu->addAction(action);
    proj_menu->addSeparator();
    proj_menu->addAction(settings_proj_btn);
}

void IdeWindow::build_git_menu()
{
    git_menu = menuBar()->addMenu(QStringLiteral("Git"));
    auto git_action = [this](const char* label, void (IdeWindow::*operation)()) {
        QAction* action = git_menu->addAction(QString::fromLatin1(label));
        connect(action, &QAction::triggered, this, operation);
        return action;
    };
    git_open_btn = git_action("Open", &IdeWindow::git_open);
    git_init_btn = git_action("Init", &IdeWindow::git_init);
    git_clone_btn = git_action("Clone", &IdeWindow::git_clone);
    branch = git_action("Branch", &IdeWindow::git_change_branch);
    commit = git_action("Commit", &IdeWindow::git_commit);
    push = git_action("Push", &IdeWindow::git_push);
    merge = git_action("Merge", &IdeWindow::git_merge);
    git_menu->addSeparator();
    // Labelled from the text table by relabel(), through the key each carries.
    auto labelled = [this](const char* key, const QKeySequence& keys, auto operation) {
        QAction* action = git_menu->addAction(QString());
        action->setProperty("text_key", QByteArray(key));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, operation);
    };
    labelled("git_fetch", {}, [this] { git_fetch(); });
    labelled("git_pull", {}, [this] { git_pull(); });
    labelled("git_branches", {}, [this] { git_branches(); });
    labelled("git_conflicts", {}, [this] { git_conflicts(); });
    labelled("git_next_conflict", QKeySequence(QStringLiteral("Alt+F8")), [this] { git_next_conflict(true); });
    labelled("git_previous_conflict", QKeySequence(QStringLiteral("Alt+Shift+F8")), [this] { git_next_conflict(false); });
}

void IdeWindow::build_about_menu()
{
    about_menu = menuBar()->addMenu(QString());
    about_window = new AboutDialog(this);
    about_btn = make_action(this);
    connect(about_btn, &QAction::triggered, about_window, &QDialog::exec);
    feedback_btn = make_action(this);
    connect(feedback_btn, &QAction::triggered, this, &IdeWindow::open_feedback_page);
    check_updates_btn = make_action(this);
    connect(check_updates_btn, &QAction::triggered, this, [this] { check_updates(true); });
    about_menu->addAction(about_btn);
    about_menu->addAction(feedback_btn);
    about_menu->addSeparator();
    about_menu->addAction(check_updates_btn);
}

void IdeWindow::apply_settings_defaults()
{
    auto absent = [this](const char* key) { return !settings->contains(QLatin1String(key)); };
    for (const char* key : {"Autorun", "Autosave"})
        if (absent(key))
            settings->setValue(QLatin1String(key), 0);
    for (const char* key : {"Recent", "Completer"})
        if (absent(key))
            settings->setValue(QLatin1String(key), 1);
    if (absent("Font")) {
        const QFont font = QFontDatabase::families().contains(QStringLiteral("Consolas"))
                               ? QFont(QStringLiteral("Consolas"), 12)
                               : QApplication::font();
        settings->setValue(QStringLiteral("Font"), font);
    }
    if (absent("Language"))
        select_language(QStringLiteral("en"));
    if (absent("Style"))
        select_style(QStringLiteral("System"));
    if (absent("Encoding")) {
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        for (QRadioButton* button : settings_window->style_select_group->findChildren<QRadioButton*>())
            if (button->text() == QLatin1String("System"))
                button->setChecked(true);
    }
    if (absent("Tab size"))
        settings->setValue(QStringLiteral("Tab size"), 4);
}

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
        splitter->setSizes(*sizes);
}

void IdeWindow::bind_settings_dialog()
{
    SettingsDialog* dialog = settings_window;
    const QString code = tavri::read_text(*settings, QStringLiteral("Language"));
    for (int i = 0; i < tavri::LANGUAGES().size(); ++i)
        if (tavri::LANGUAGES()[i].second == code)
            dialog->language->setCurrentIndex(i);
    const int encoding_index = tavri::ENCODINGS().indexOf(tavri::read_text(*settings, QStringLiteral("Encoding")));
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
    auto bind_switch = [this](QCheckBox* box, const char* key) {
        connect(box, &QCheckBox::toggled, this,
                [this, key](bool on) { settings->setValue(QLatin1String(key), on ? 1 : 0); });
    };
    connect(dialog->autorun, &QCheckBox::toggled, this, &IdeWindow::autorun_check);
    bind_switch(dialog->autosave, "Autosave");
    bind_switch(dialog->recent, "Recent");
    bind_switch(dialog->completer, "Completer");
    connect(dialog->tab_size, &QSpinBox::valueChanged, this,
            [this](int size) { settings->setValue(QStringLiteral("Tab size"), size); });
    connect(dialog->fonts, &QComboBox::currentTextChanged, this, &IdeWindow::select_font);
    connect(dialog->font_size, &QSpinBox::valueChanged, this, &IdeWindow::select_font);
}

void IdeWindow::show_ide()
{
    const QVariant geometry = options->value(QStringLiteral("Geometry"));
    if (const auto rect = tavri::read_rect(*options, QStringLiteral("Geometry"))) {
        // A stored size from another set of screens (or a damaged store) stays on these.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        setGeometry(tavri::fit_on_screens(*rect, screens));
        show();
    } else if (geometry.toString() == QLatin1String("Maximized")) {
        showMaximized();
    } else {
        // "Not init", absent or unreadable: the size of a first start.
        resize(1000, 700);
        show();
    }
}

void IdeWindow::select_language(const QString& language)
{
    // A stored code that is not one of the five is shown as English and left as it is.
    if (settings->value(QStringLiteral("Language")).toString() != language)
        settings->setValue(QStringLiteral("Language"), language);
    relabel();
    const QString code = tavri::effective_language(language);
    for (int i = 0; i < extensions->count(); ++i) {
        QWidget* page = extensions->widget(i);
        if (page->metaObject()->indexOfMethod("select_language(QString)") < 0)
            continue;
        QMetaObject::invokeMethod(page, "select_language", Qt::DirectConnection, Q_ARG(QString, code));
    }
}

void IdeWindow::relabel()
{
    const QString code = tavri::current_language();
    tavri::label_actions(code, {{new_btn, "new_btn"}, {open_btn, "open_btn"}, {save_btn, "save_btn"},
                                {save_as_btn, "save_as_btn"}, {delete_history_btn, "delete_history_btn"},
                                {exit_btn, "exit_btn"}, {settings_btn, "settings_btn"}, {start_btn, "start_btn"},
                                {debug_btn, "debug_btn"}, {terminal_btn, "terminal_btn"},
                                {new_proj_btn, "new_proj_btn"}, {open_proj_btn, "open_proj_btn"},
                                {save_proj_btn, "save_proj_btn"}, {close_proj_btn, "close_proj_btn"},
                                {settings_proj_btn, "settings_btn"}, {about_btn, "about_btn"},
                                {feedback_btn, "feedback_btn"}, {check_updates_btn, "check_btn"},
                                {download_btn, "download_btn"}, {monitor_btn, "monitor_btn"},
                                {presentation_btn, "presentation_btn"}, {ext_list_btn, "extensions_btn"},
                                {find_btn, "find_btn"}});
    label_edit_actions(code);
    for (QAction* action : git_menu->actions())
        if (const QByteArray key = action->property("text_key").toByteArray(); !key.isEmpty())
            action->setText(text(key.constData(), code));
    settings_window->setWindowTitle(text("settings_btn", code));
    editor_tabs->empty_widget->setText(text("open_btn", code));
    file_menu->setTitle(text("file_menu", code));
    history_btn->setTitle(text("history_btn", code));
    proj_menu->setTitle(text("proj_menu", code));
    about_menu->setTitle(text("about_menu", code));
    view_menu->setTitle(text("view_btn", code));
    edit_menu->setTitle(text("edit_btn", code));
    ext_enabled->setWindowTitle(text("extensions_btn", code));
    ext_enabled->import_btn->setText(text("import_btn", code));
    settings_window->autorun->setText(text("autorun", code));
    settings_window->autosave->setText(text("autosave", code));
    settings_window->recent->setText(text("recent", code));
    settings_window->completer->setText(text("completer", code));
    settings_window->tab_size->setPrefix(text("tab_size", code));
    settings_window->style_select_group->setTitle(text("style_select_group", code));
    settings_window->font_select_group->setTitle(text("font_select_group", code));
}

void IdeWindow::select_style(const QString& style_name)
{
    bool found = false;
    const QString sheet = tavri::style_text(style_name, &found);
    if (!found)
        return;
    settings->setValue(QStringLiteral("Style"), style_name);
    // Applying a sheet polishes every widget again; a first start names the same one twice.
    if (qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
}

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
    if (!tavri::set_autorun(enabled))
        QMessageBox::warning(this, text("warning_text", tavri::current_language()),
                             QStringLiteral("Cannot change the start-up entry \"Tavri\" of this user."));
}

EditorTab* IdeWindow::current_editor() const
{
    return qobject_cast<EditorTab*>(editor_tabs->currentWidget());
}

void IdeWindow::disable_autorun_box()
{
    settings_window->autorun->setEnabled(false);
    settings_window->autorun->setStyleSheet(QStringLiteral("font: italic;"));
}
