#include "programrunner.h"

#include "commandtemplate.h"
#include "fileops.h"
#include "paths.h"
#include "runscript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace tavri {

namespace {

// A failed step: the run ends there and the status says what went wrong.
using Failure = std::optional<QString>;

QString failed(const QString& what)
{
    return QStringLiteral("Run failed: ") + what;
}

Failure write_text(const QString& path, const QByteArray& data)
{
    if (write_file_atomically(path, data))
        return std::nullopt;
    return failed(QStringLiteral("cannot write ") + file_name_of(path));
}

Failure remove_file(const QString& path)
{
    if (QFile::remove(path))
        return std::nullopt;
    return failed(QStringLiteral("cannot remove ") + file_name_of(path));
}

// The script's standard input: the program's own, or the file named in the request.
void set_input(QProcess& process, const RunRequest& request)
{
    if (request.input_file.isEmpty())
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    else
        process.setStandardInputFile(request.input_file);
}

// Starts `process` and waits for its end. A script that was only just written can be refused
// for a moment ("text file busy") while another run's fork still holds it open, so a failed
// start is tried again a few times.
Failure run_to_end(QProcess& process, const QString& script)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        process.start();
        if (process.waitForStarted(-1)) {
            process.waitForFinished(-1);
            return std::nullopt;
        }
        QThread::msleep(50);
    }
    return failed(QStringLiteral("cannot start ") + file_name_of(script));
}

#if defined(Q_OS_WIN)
// cmd.exe in a new console of its own; /S takes the rest of the line literally, so the quoted
// script path stays one word whatever it holds. Delayed expansion off keeps "!" literal.
void prepare_console(QProcess& process, const QString& script)
{
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/V:OFF /S /C \"\"%1\"\"").arg(QDir::toNativeSeparators(script)));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_CONSOLE;
        arguments->startupInfo->dwFlags &= ~STARTF_USESTDHANDLES;
    });
}
#else
void prepare_console(QProcess& process, const QString& script)
{
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setArguments({QStringLiteral("/V:OFF"), QStringLiteral("/C"), script});
}
#endif

Failure run_windows(const RunRequest& request, const CommandTemplate& command, quint64 id, const QString& run_folder)
{
    QString error;
    const auto script_text =
        windows_run_script(request.path, request.file, command, exit_code_file(run_folder, request.file), &error);
    if (!script_text)
        return failed(error);
    const QString script = join_path(run_folder, windows_script_name(id));
    if (auto failure = write_text(script, *script_text))
        return failure;
    QProcess process;
    prepare_console(process, script);
    if (auto failure = run_to_end(process, script))
        return failure;
    return remove_file(script);
}

// The links through which a run names paths that must not go into shell code.
Failure make_links(const QList<RunLink>& links)
{
    for (const RunLink& link : links) {
        const QString parent = folder_of(link.link);
        if (!QDir().mkpath(parent) || !QFile::link(link.target, link.link))
            return failed(QStringLiteral("cannot make a link to ") + file_name_of(link.target));
    }
    return std::nullopt;
}

Failure run_linux(const RunRequest& request, const CommandTemplate& command, quint64 id, const QString& run_folder)
{
    const QString script = join_path(run_folder, linux_script_name(id));
    const RunPaths paths = run_paths(run_folder, request.path, request.file);
    QString error;
    const auto script_text = linux_run_script(paths, command, &error);
    if (!script_text)
        return failed(error);
    if (auto failure = make_links(paths.links))
        return failure;
    if (auto failure = write_text(script, *script_text))
        return failure;
    if (!QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return failed(QStringLiteral("cannot make ") + file_name_of(script) + QStringLiteral(" executable"));
    QProcess process;
    process.setProgram(script);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    set_input(process, request);
    if (auto failure = run_to_end(process, script))
        return failure;
    return remove_file(script);
}

Failure run_elsewhere(const RunRequest& request, const QString& run_folder)
{
    return write_text(exit_code_file(run_folder, request.file), NO_TERMINAL_MESSAGE.toLocal8Bit());
}

Failure run_script(const RunRequest& request, const CommandTemplate& command, quint64 id, const QString& run_folder)
{
    switch (request.platform) {
    case Platform::Windows:
        return run_windows(request, command, id, run_folder);
    case Platform::Linux:
        return run_linux(request, command, id, run_folder);
    case Platform::MacOS:
    case Platform::Other:
        break;
    }
    return run_elsewhere(request, run_folder);
}

// Reads and removes the exit-code file; the status, or what went wrong.
QString collect_exit_code(const QString& output)
{
    QFile file(output);
    if (!file.exists())
        return failed(QStringLiteral("no exit code in ") + file_name_of(output));
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read ") + file_name_of(output));
    const QString text = QString::fromLocal8Bit(file.readAll());
    file.close();
    if (auto failure = remove_file(output))
        return *failure;
    return status_from_exit_code_text(text);
}

}  // namespace

std::optional<QString> choose_template(const RunRequest& request)
{
    if (request.project_open)
        return request.debug ? request.project_debug_command : request.project_start_command;
    if (request.language_names.contains(request.language))
        return request.debug ? request.debug_command : request.start_command;
    return std::nullopt;
}

QString cannot_start_status(const QString& filename)
{
    return QStringLiteral("Can`t start \"") + filename + QLatin1Char('"');
}

QString run_program(const RunRequest& request)
{
    const quint64 id = current_thread_id();
    const auto chosen = choose_template(request);
    if (!chosen)
        return cannot_start_status(request.filename);
    const QString command_file = join_path(request.config_path, command_file_name(id));
    if (auto failure = write_text(command_file, chosen->toLocal8Bit()))
        return *failure;
    QString error;
    const auto command = parse_command_template(*chosen, &error);
    if (!command)
        return failed(QStringLiteral("malformed command template: ") + error);
    // The script and the exit-code file live in a fresh folder that only the user can write
    // (and that goes with everything in it at the end), never beside the user's files.
    // Its path goes into the script, so where the configuration folder's own path would need an
    // alias, the system's temporary folder serves instead.
    const QString base = needs_alias(request.config_path) ? QDir::tempPath() : request.config_path;
    QTemporaryDir run_folder(join_path(base, QStringLiteral("run_XXXXXX")));
    if (!run_folder.isValid())
        return failed(QStringLiteral("cannot make a folder for the run in ") + base);
    if (auto failure = run_script(request, *command, id, run_folder.path()))
        return *failure;
    return collect_exit_code(exit_code_file(run_folder.path(), request.file));
}

ProgramRunner::ProgramRunner(QObject* parent) : QObject(parent) {}

ProgramRunner::~ProgramRunner()
{
    wait_all();
}

void ProgramRunner::start(const RunRequest& request)
{
    join_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, request, done] {
        const QString status = run_program(request);
        QMetaObject::invokeMethod(this, [this, status] { Q_EMIT finished(status); }, Qt::QueuedConnection);
        done->store(true);
    });
    std::lock_guard lock(mutex_);
    runs_.push_back(Run{std::move(thread), done});
}

void ProgramRunner::wait_all()
{
    std::list<Run> runs;
    {
        std::lock_guard lock(mutex_);
        runs.swap(runs_);
    }
    for (Run& run : runs)
        run.thread.join();
}

int ProgramRunner::running() const
{
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Run& run : runs_)
        count += run.done->load() ? 0 : 1;
    return count;
}

void ProgramRunner::join_finished()
{
    std::lock_guard lock(mutex_);
    for (auto it = runs_.begin(); it != runs_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tavri
