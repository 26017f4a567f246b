// Start-up without a file: the program against a bare Qt window, side by side in the same run,
// under Xvfb with openbox (what a user sees: X, its fonts and a window manager) and offscreen, with
// a session bus of the run's own as a desktop session has.
//
// Each start is the real program (or the bare window, bare_window.cpp) in a process of its own,
// with TAVRI_START_MARK set: it prints the monotonic clock once its window is on screen, painted
// and the event loop has run dry, and ends there. The time is from just before the process is
// started to that mark. Runs alternate between the cases, so a busy spell hits them alike; every
// case has a home of its own, made by one start that is not counted, so the starts measured are
// the usual ones of a user who has run the program before.
//
//   tavri_bench_startup [--runs N] [--platform x11|offscreen] [--compare PROGRAM] [--no-session-bus]
// --compare adds another build's program (an earlier commit, say) to every round.
// --no-session-bus leaves the bus out, as the rounds before the bus was added ran.
//
// It prints the medians and exits with 1 when the program's start under the window manager takes
// more than 1.5 times the bare window's.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Case {
    QString label;
    QString program;
    QStringList arguments;
};

struct Start {
    double shown_ms = -1;    // process started .. the mark
    double process_ms = -1;  // process started .. exited
};

// One start with the given environment; shown_ms stays negative when no mark came.
Start start_once(const Case& start_case, QProcessEnvironment environment)
{
    // A runtime folder of its own: a start that ends at its mark leaves its instance socket and
    // lock behind, which the next start would first have to find stale, as no user's start does.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    Start result;
    const double started = now_ms();
    child.start(start_case.program, start_case.arguments);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.process_ms = now_ms() - started;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("START_MARK "))
            result.shown_ms = line.mid(11).toDouble() - started;
    if (result.shown_ms < 0)
        std::fprintf(stderr, "%s: no start mark\n%s\n", qPrintable(start_case.label), child.readAllStandardError().constData());
    return result;
}

// A session bus of its own, as every desktop session has: Qt asks it at start (its accessibility
// bridge, the menu bar). Without one, libdbus forks the starting program to look for a bus to
// start, which no user's start does. It ends with this object.
class SessionBus {
public:
    // The bus's address; empty where dbus-daemon is missing or does not start.
    QString start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return {};
        daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return {};
        QByteArray address;
        while (!address.contains('\n') && daemon_.waitForReadyRead(10000))
            address += daemon_.readAllStandardOutput();
        return address.contains('\n') ? QString::fromUtf8(address.trimmed()) : QString();
    }
    ~SessionBus()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill(), daemon_.waitForFinished();
    }

private:
    QProcess daemon_;
};

// Xvfb on a display of its own and openbox managing it; both end with this object.
class Display {
public:
    bool start(const QString& runtime_folder)
    {
        // Xvfb picks a free display and writes its number to the descriptor named.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server_.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(20000))
            number += server_.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        name_ = u':' + QString::fromLatin1(number.trimmed());
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment_.insert(QStringLiteral("DISPLAY"), name_);
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder);
        manager_.setProcessEnvironment(environment_);
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.setStandardErrorFile(QProcess::nullDevice());
        manager_.start(QStringLiteral("openbox"), {});
        if (!manager_.waitForStarted(10000))
            return false;
        // openbox manages the screen once it has set its supporting window on the root.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QProcess query;
            query.setProcessEnvironment(environment_);
            query.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            query.waitForFinished(5000);
            if (query.readAllStandardOutput().contains("window id"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    ~Display()
    {
        for (QProcess* process : {&manager_, &server_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill(), process->waitForFinished();
        }
    }
    QProcessEnvironment environment() const { return environment_; }

private:
    QProcess server_;
    QProcess manager_;
    QString name_;
    QProcessEnvironment environment_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    QStringList platforms = {QStringLiteral("x11"), QStringLiteral("offscreen")};
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--platform")); at >= 0 && at + 1 < arguments.size())
        platforms = {arguments[at + 1]};

    const QString here = QCoreApplication::applicationDirPath();
    const QString tavri = QFileInfo(here + QStringLiteral("/../bin/tavri")).absoluteFilePath();
    QList<Case> cases = {
        {QStringLiteral("bare Qt window"), here + QStringLiteral("/tavri_bench_bare_window"), {}},
        {QStringLiteral("Tavri"), tavri, {}},
        {QStringLiteral("Tavri --no-extensions"), tavri, {QStringLiteral("--no-extensions")}},
    };
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--compare")); at >= 0 && at + 1 < arguments.size())
        cases.append({QStringLiteral("compared program"), QFileInfo(arguments[at + 1]).absoluteFilePath(), {}});

    QTemporaryDir work;
    const QString runtime = work.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SessionBus bus;
    const bool without_bus = arguments.contains(QStringLiteral("--no-session-bus"));
    const QString bus_address = without_bus ? QString() : bus.start();
    if (bus_address.isEmpty() && !without_bus)
        std::fprintf(stderr, "No session bus (dbus-daemon): each start forks to look for one to start\n");

    bool met = true;
    std::printf("%-10s %-24s %9s %9s %9s %9s %11s\n", "platform", "start", "shown ms", "min", "max", "ratio",
                "process ms");
    for (const QString& platform : platforms) {
        std::unique_ptr<Display> display;
        QProcessEnvironment environment;
        if (platform == QLatin1String("x11")) {
            display = std::make_unique<Display>();
            if (!display->start(runtime)) {
                std::fprintf(stderr, "Xvfb with openbox did not start\n");
                return 2;
            }
            environment = display->environment();
        } else {
            environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        if (!bus_address.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
        environment.insert(QStringLiteral("TAVRI_START_MARK"), QStringLiteral("1"));
        // The update check asks a closed port of this machine: a benchmark never leaves loopback.
        environment.insert(QStringLiteral("TAVRI_UPDATE_URL"), QStringLiteral("https://127.0.0.1:1"));

        // A home per case, made by a first start that is not counted.
        QList<std::shared_ptr<QTemporaryDir>> homes;
        QList<QProcessEnvironment> environments;
        for (const Case& start_case : cases) {
            auto home = std::make_shared<QTemporaryDir>();
            QProcessEnvironment own = environment;
            own.insert(QStringLiteral("HOME"), home->path());
            own.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path() + QStringLiteral("/.config"));
            own.insert(QStringLiteral("XDG_CACHE_HOME"), home->path() + QStringLiteral("/.cache"));
            if (start_once(start_case, own).shown_ms < 0)
                return 2;
            homes << home;
            environments << own;
        }
        QList<QList<double>> shown(cases.size()), process(cases.size()), ratio(cases.size());
        for (int run = 0; run < runs; ++run) {
            for (qsizetype i = 0; i < cases.size(); ++i) {
                const Start start = start_once(cases[i], environments[i]);
                if (start.shown_ms < 0)
                    return 2;
                shown[i] << start.shown_ms;
                process[i] << start.process_ms;
            }
            // Each start against the bare window's start of the same round.
            for (qsizetype i = 0; i < cases.size(); ++i)
                ratio[i] << shown[i].last() / shown[0].last();
        }
        const QString label = platform == QLatin1String("x11") ? QStringLiteral("X+openbox") : platform;
        for (qsizetype i = 0; i < cases.size(); ++i)
            std::printf("%-10s %-24s %9.1f %9.1f %9.1f %8.2fx %11.1f\n", qPrintable(label), qPrintable(cases[i].label),
                        bench::median(shown[i]), *std::min_element(shown[i].begin(), shown[i].end()),
                        *std::max_element(shown[i].begin(), shown[i].end()), bench::median(ratio[i]),
                        bench::median(process[i]));
        std::fflush(stdout);
        if (platform == QLatin1String("x11")) {
            const double verdict = bench::median(ratio[1]);
            const bool ok = verdict <= 1.5;
            std::printf("X+openbox: Tavri / bare window = %.2fx, median of the rounds' ratios (target <= 1.50x: %s)\n",
                        verdict, ok ? "met" : "NOT met");
            met = met && ok;
        }
    }
    return met ? 0 : 1;
}
