// Running programs, the terminal and the system monitor.
#include "idewindow.h"

#include "defaults.h"
#include "editortab.h"
#include "languageregistry.h"
#include "programrunner.h"
#include "projectfile.h"
#include "runscript.h"
#include "settings.h"
#include "systemmonitor.h"
#include "tabwidget.h"
#include "terminal.h"
#include "texts.h"
#include "warning.h"

#include <QProcess>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

// Starts the terminal detached, in a process group of its own, without waiting for it. Qt's
// detached start on Unix already gives the child a session of its own.
void start_detached(const tavri::TerminalLaunch& launch)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.working_folder);
#if defined(Q_OS_WIN)
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP;
    });
#endif
    process.startDetached();
}

}  // namespace

void IdeWindow::start_terminal()
{
    const EditorTab* tab = current_editor();
    const QString folder = tavri::terminal_folder(tab ? std::optional<QString>(tab->path) : std::nullopt,
                                                  tavri::USER());
    const auto launch = tavri::terminal_launch(tavri::current_platform(), folder);
    if (!launch) {
        show_status(tavri::NO_TERMINAL_MESSAGE);
        return;
    }
    start_detached(*launch);
}

void IdeWindow::start_program(QWidget* file_ed)
{
    run_tab(file_ed, false);
}

void IdeWindow::debug_program(QWidget* file_ed)
{
    run_tab(file_ed, true);
}

void IdeWindow::run_tab(QWidget* file_ed, bool debug)
{
    EditorTab* tab = qobject_cast<EditorTab*>(file_ed);
    if (!tab)
        tab = current_editor();
    if (!tab || !confirm_run(tab))
        return;
    if (debug)
        show_monitor();
    program(tab, debug);
}

bool IdeWindow::confirm_run(EditorTab* tab)
{
    // A recovered text is not autosaved: it is asked about like any unsaved text.
    if ((tavri::read_flag(*settings, QStringLiteral("Autosave")) && !tab->autosave_held()) || !tab->is_unsaved())
        return true;
    // A save that failed has told the user so; running the old file then would mislead.
    return settle_unsaved({tab}, tavri::tr_key("warning_text"));
}

void IdeWindow::program(EditorTab* code, bool debug)
{
    tavri::RunRequest request;
    request.file = code->file;
    request.path = code->path;
    request.filename = code->filename;
    request.language = code->language;
    request.start_command = code->start_command;
    request.debug_command = code->debug_command;
    request.project_open = project_.is_open();
    request.project_start_command = project_.member("start_command");
    request.project_debug_command = project_.member("debug_command");
    request.language_names = tavri::language_list().names();
    request.debug = debug;
    request.config_path = tavri::CONFIG_PATH();
    request.input_file = run_input;
    program_runner()->start(request);
}

tavri::ProgramRunner* IdeWindow::program_runner()
{
    if (!program_runs) {
        program_runs = new tavri::ProgramRunner(this);
        connect(program_runs, &tavri::ProgramRunner::finished, this,
                [this](const QString& status) { show_status(status); });
    }
    return program_runs;
}

void IdeWindow::show_monitor()
{
    auto monitor = new SystemMonitor(this);
    monitor->show();
}

void IdeWindow::wait_for_program_runs()
{
    if (program_runs)
        program_runs->wait_all();
}
