// The start-up program: prepares the configuration folder, builds the main window, reopens the
// last run, opens what the command line names and runs the event loop.
#include "defaults.h"
#include "editortab.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "extensionsession.h"
#include "functions.h"
#include "iconfile.h"
#include "idewindow.h"
#include "keyboardnavigation.h"
#include "languageregistry.h"
#include "linepieces.h"
#include "projectfile.h"
#include "recoverydialog.h"
#include "settings.h"
#include "singleinstance.h"
#include "startmark.h"
#include "startrecord.h"
#include "startup.h"

#include <QApplication>
#ifdef TAVRI_SESSION_BUS
#include <QDBusConnection>
#endif
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <future>

namespace {

// Puts the caret at the start of `line` of the tab showing `path`, once its text is in.
void go_to_line(IdeWindow& window, const QString& path, int line)
{
    EditorTab* tab = window.current_editor();
    if (line < 1 || !tab || tab->file != path)
        return;
    KeyboardNavigation::go_to_line(tab, line);
}

void open_argument(IdeWindow& window, const tavri::OpenTarget& target)
{
    const QString& path = target.path;
    switch (tavri::classify_argument(path)) {
    case tavri::ArgumentKind::Project:
        // Unlike add_tab, which keeps an open project, the command line always opens the one it
        // names (its folder with the trailing "/").
        window.open_project(tavri::project_folder_of(path));
        if (window.project().is_open())
            window.project_settings();
        break;
    // add_tab routes a rule file to the highlight maker itself.
    case tavri::ArgumentKind::RuleFile:
    case tavri::ArgumentKind::File:
        window.add_tab(path);
        go_to_line(window, path, target.line);
        break;
    case tavri::ArgumentKind::Ignored:
        break;
    }
}

// Opens what a command line names. Plain files go through open_paths, which opens many in batches
// so the window keeps answering; a project, or a file to be opened at a line, waits for the files
// named before it.
void open_all(IdeWindow& window, const QList<tavri::OpenTarget>& targets)
{
    QStringList files;
    for (const tavri::OpenTarget& target : targets) {
        if (target.line == 0 && tavri::classify_argument(target.path) != tavri::ArgumentKind::Project) {
            files.append(target.path);
            continue;
        }
        window.open_paths(std::exchange(files, {}));
        if (window.restarting())
            return;
        open_argument(window, target);
        if (window.restarting())
            return;
    }
    window.open_paths(files);
}

// How long a later start waits for the running instance to take its arguments, and for one
// that is still starting to listen at all. A busy machine can hold a healthy window's first
// turns of its event loop for seconds, and a second window on the same configuration would
// overwrite the first one's session and settings: only a window silent this long counts as hung.
constexpr int HANDOVER_LIMIT_MS = 10000;
constexpr int ELECTION_LIMIT_MS = 30000;

// Opens what a later start handed over, as start-up opens its own command line.
void open_handover(IdeWindow& window, const QString& folder, const QStringList& arguments)
{
    if (window.restarting())
        return;
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    open_all(window, tavri::handover_targets({folder, arguments}));
}

}  // namespace

int main(int argc, char** argv)
{
    // The command line is read first: "--help", "--version" and a mistake need no display.
    QStringList raw_arguments;
    for (int i = 1; i < argc; ++i)
        raw_arguments.append(QString::fromLocal8Bit(argv[i]));
    const tavri::CommandLine command_line = tavri::parse_command_line(raw_arguments);
    switch (command_line.action) {
    case tavri::CommandLine::Action::Help:
        std::fputs(qPrintable(tavri::help_text()), stdout);
        return 0;
    case tavri::CommandLine::Action::Version:
        std::fputs(qPrintable(QStringLiteral("Tavri %1\n").arg(tavri::VERSION)), stdout);
        return 0;
    case tavri::CommandLine::Action::Error:
        std::fputs(qPrintable(QStringLiteral("tavri: %1\n%2\nTry 'tavri --help' for more.\n")
                                  .arg(command_line.error, tavri::usage_line())),
                   stderr);
        return 2;
    case tavri::CommandLine::Action::Start:
        break;
    }

    // The resource folder is the executable's folder; it is known before the application exists.
    tavri::set_resource_folder(tavri::executable_folder(argv[0]));
    QStringList problems;

    // 1. Style table.
    tavri::style() = tavri::load_styles(tavri::resource_path(QStringLiteral("styles")));
    // 2. Language registry.
    problems += tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")),
                                            tavri::CONFIG_PATH()).problems;
    // 3-5. Folders and the default rule files.
    problems += tavri::prepare_config_folder(tavri::CONFIG_PATH());
    // 7. The application and its icon.
    QApplication app(argc, argv);
    // The desktop entry's name, so Wayland compositors find the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavri"));

    // Files named while Tavri already runs for this configuration open in the running window; a
    // start without files brings that window forward.
    const QString instance_socket = tavri::instance_socket_path(tavri::CONFIG_PATH());
    tavri::InstanceLock instance_lock(instance_socket);
    // The running one reads the arguments as this start would, so lines and "--" carry over.
    const tavri::StartRole role = tavri::elect_instance(instance_lock, instance_socket,
                                                        {QDir::currentPath(), raw_arguments},
                                                        ELECTION_LIMIT_MS, HANDOVER_LIMIT_MS);
    if (role == tavri::StartRole::Delivered)
        return 0;
    if (role == tavri::StartRole::Unanswered)
        std::fputs("tavri: the running Tavri did not answer; this start opens a window of its own\n", stderr);
    // 6. Extension modules. What a start that never showed its window ran is skipped;
    // "--no-extensions" lists them without running any. The interpreter's worker starts once the
    // application has its display, so it takes no processor from the display server while the
    // application sets up its connection (about 4 ms of a start), and only in the start that opens
    // the window: one that hands its files over ends without starting Python. No extension code
    // runs before the window is built either way.
    const auto start_load = tavri::ext::load_extensions_at_start(
        command_line.no_extensions ? QStringList{QLatin1String(tavri::ext::NO_EXTENSIONS_OPTION)} : QStringList{});
#ifdef TAVRI_SESSION_BUS
    // Qt's accessibility bridge connects to the session bus the first time a widget asks whether a
    // screen reader listens (the tab container's), and the window's thread waits for it: 5 to 9 ms
    // of a start. Connected from another thread first, the bridge finds the connection there.
    auto bus_connected = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
#endif
    // The font database reads the system's fonts the first time a widget measures text (the file
    // tree, a few milliseconds into building the window), and the first icon read from a file loads
    // every image plug-in (the tool bar's): both are done on the other core, while this one builds
    // what comes before. Both are shared and guarded; the window waits only for what is not done
    // yet. Only the start that opens the window does them.
    auto fonts_and_images = std::async(std::launch::async, [] {
        QFontDatabase::families();
        tavri::load_image_plugins();
    });
    // The icon's sizes a window frame or task bar shows; the desktop's larger icons are installed
    // apart. Qt's own PNG reader decodes them in a fraction of a millisecond.
    const QString icon_path = tavri::resource_path(QStringLiteral("Tavri.ico"));
    app.setWindowIcon(tavri::icon_of(tavri::read_icon_images(icon_path, 64), icon_path));

    // 8. The main window; on screen when constructed.
    IdeWindow window(ExtensionSession::start);
    // The start-up benchmark's mark, only when it asks for one.
    tavri::mark_start_when_idle(&window);
    // One box for all of them: a home folder that cannot be written fails every step.
    if (!problems.isEmpty())
        QMessageBox::warning(&window, QStringLiteral("Tavri"), tavri::problem_summary(problems));
    // The window is up once the event loop turns: this start no longer counts as failed.
    QTimer::singleShot(0, &window, [] { tavri::ext::start_record::finish(); });
    if (auto host = window.findChild<ExtensionHost*>())
        host->offer_to_switch_off();

    // Later starts hand their arguments to this window. An instance that did not answer in time
    // hangs: this one takes its place.
    tavri::InstanceServer instance;
    instance.listen(instance_socket, role == tavri::StartRole::Unanswered);
    QObject::connect(&instance, &tavri::InstanceServer::received, &window,
                     [&window](const QString& folder, const QStringList& arguments) {
                         open_handover(window, folder, arguments);
                     });
    // A restart's new process must not hand its arguments back to this ending one.
    IdeWindow::start_anew = [&instance, &instance_lock, start_anew = IdeWindow::start_anew](
                                const QString& program, const QStringList& arguments) {
        instance.close();
        instance_lock.unlock();
        start_anew(program, arguments);
    };

    // 9. The last run.
    if (tavri::read_int(*tavri::open_group(QStringLiteral("Settings")), QStringLiteral("Recent")) == 1)
        window.replay_last_run();
    if (window.restarting())
        return 0;

    // Text left unsaved by a run that did not end normally is offered before anything else opens.
    RecoveryDialog::offer(&window);

    // 10. The command line.
    open_all(window, tavri::open_targets(command_line, QDir::currentPath()));
    if (window.restarting())
        return 0;

    // 11. Autorun can only be changed from a run that did not start through the command line's list.
    window.disable_autorun_box();

    // 12. The event loop; the process ends once the program runs still going have ended.
    const int status = app.exec();
    instance.close();
    window.wait_for_program_runs();
    return status;
}
