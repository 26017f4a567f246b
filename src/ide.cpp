// The start-up program: prepares the configuration folder, builds the main window, reopens the
// last run, opens what the command line names and runs the event loop.
#include "defaults.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "functions.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "recoverydialog.h"
#include "settings.h"
#include "singleinstance.h"
#include "startrecord.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

namespace {

void open_argument(IdeWindow& window, const QString& path)
{
    switch (tavri::classify_argument(path)) {
    case tavri::ArgumentKind::Project:
        // Unlike add_tab, which keeps an open project, the command line always opens the one it
        // names (its folder with the trailing "/").
        window.open_project(path.chopped(13));
        if (window.project)
            window.project_settings();
        break;
    // add_tab routes a rule file to the highlight maker itself.
    case tavri::ArgumentKind::RuleFile:
    case tavri::ArgumentKind::File:
        window.add_tab(path);
        break;
    case tavri::ArgumentKind::Ignored:
        break;
    }
}

// Opens what a command line names, its arguments made absolute against the folder it was given
// in. Files go through open_paths, which opens many in batches so the window keeps answering.
void open_arguments(IdeWindow& window, const tavri::Handover& command_line)
{
    // The start's own options are no paths, whether given here or to a later start.
    tavri::Handover paths = command_line;
    paths.arguments.removeAll(QLatin1String(tavri::ext::NO_EXTENSIONS_OPTION));
    QStringList files;
    for (const QString& path : tavri::handover_paths(paths)) {
        if (tavri::classify_argument(path) != tavri::ArgumentKind::Project) {
            files.append(path);
            continue;
        }
        window.open_paths(std::exchange(files, {}));
        if (window.restarting)
            return;
        open_argument(window, path);
        if (window.restarting)
            return;
    }
    window.open_paths(files);
}

// How long a later start waits for the running instance to take its arguments, and for one
// that is still starting to listen at all.
constexpr int HANDOVER_LIMIT_MS = 3000;
constexpr int ELECTION_LIMIT_MS = 30000;

// Opens what a later start handed over, as start-up opens its own command line.
void open_handover(IdeWindow& window, const QString& folder, const QStringList& arguments)
{
    if (window.restarting)
        return;
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    open_arguments(window, {folder, arguments});
}

}  // namespace

int main(int argc, char** argv)
{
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
    // 6. Extension modules, before the application exists. What a start that never showed its
    // window ran is skipped; "--no-extensions" lists them without running any.
    QStringList raw_arguments;
    for (int i = 1; i < argc; ++i)
        raw_arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto start_load = tavri::ext::load_extensions_at_start(raw_arguments);

    // 7. The application and its icon.
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(tavri::resource_path(QStringLiteral("Tavri.ico"))));
    // The desktop entry's name, so Wayland compositors find the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavri"));

    // Files named while Tavri already runs for this configuration open in the running window; a
    // start without files brings that window forward.
    const QString instance_socket = tavri::instance_socket_path(tavri::CONFIG_PATH());
    tavri::InstanceLock instance_lock(instance_socket);
    const tavri::StartRole role = tavri::elect_instance(instance_lock, instance_socket,
                                                        {QDir::currentPath(), app.arguments().mid(1)},
                                                        ELECTION_LIMIT_MS, HANDOVER_LIMIT_MS);
    if (role == tavri::StartRole::Delivered)
        return 0;

    // 8. The main window; on screen when constructed.
    IdeWindow window;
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
    if (tavri::read_int(*window.settings, QStringLiteral("Recent")) == 1)
        window.replay_last_run();
    if (window.restarting)
        return 0;

    // Text left unsaved by a run that did not end normally is offered before anything else opens.
    RecoveryDialog::offer(&window);

    // 10. The command line.
    open_arguments(window, {QDir::currentPath(), app.arguments().mid(1)});
    if (window.restarting)
        return 0;

    // 11. Autorun can only be changed from a run that did not start through the command line's list.
    window.disable_autorun_box();

    // 12. The event loop; the process ends once the program runs still going have ended.
    const int status = app.exec();
    instance.close();
    window.wait_for_program_runs();
    return status;
}
