// Start-up with and without the embedded interpreter: the time until the main window is on
// screen and has handled its first events.
//
// Without arguments it runs every case, each run in a process of its own with a temporary home,
// alternating between the cases, and prints the medians. With "--case KIND" it runs one start
// and prints one RESULT line. Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "defaults.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "functions.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

int run_case(int argc, char** argv, const QString& kind)
{
    QElapsedTimer clock;
    clock.start();
    tavri::set_resource_folder(tavri::executable_folder(argv[0]) + QStringLiteral("/../bin"));
    tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")), tavri::CONFIG_PATH());
    tavri::prepare_config_folder(tavri::CONFIG_PATH());
    if (kind == QLatin1String("builtin"))
        tavri::ext::load_extensions();
    else if (kind == QLatin1String("python"))
        tavri::ext::load_extensions(QStringLiteral("/nonexistent"), tavri::config_item(QStringLiteral("extensions")));
    const qint64 loaded = clock.nsecsElapsed();
    QApplication app(argc, argv);
    IdeWindow window(ExtensionHost::start_extensions);
    QApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed();
    std::printf("RESULT %.2f %.2f %d\n", loaded / 1e6, shown / 1e6, window.extension_panel()->count());
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--case")
        return run_case(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    int runs = 7;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());

    const QStringList kinds = {QStringLiteral("none"), QStringLiteral("python"), QStringLiteral("builtin")};
    const QStringList names = {QStringLiteral("without Python"), QStringLiteral("Python, no extensions"),
                               QStringLiteral("Python, built-in extensions")};
    QMap<QString, QList<double>> process_ms, loader_ms, window_ms;
    QMap<QString, int> pages;
    for (int run = 0; run < runs; ++run) {
        for (const QString& kind : kinds) {
            QTemporaryDir home;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            QProcess process;
            process.setProcessEnvironment(environment);
            QElapsedTimer clock;
            clock.start();
            process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), kind});
            process.waitForFinished(120000);
            const double total = clock.nsecsElapsed() / 1e6;
            const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (fields.size() != 4 || fields[0] != "RESULT") {
                std::fprintf(stderr, "case %s failed\n", qPrintable(kind));
                return 2;
            }
            process_ms[kind].append(total);
            loader_ms[kind].append(fields[1].toDouble());
            window_ms[kind].append(fields[2].toDouble());
            pages[kind] = fields[3].toInt();
        }
    }
    std::printf("%-30s %10s %10s %10s %6s\n", "start", "process ms", "loader ms", "window ms", "pages");
    for (qsizetype i = 0; i < kinds.size(); ++i)
        std::printf("%-30s %10.1f %10.1f %10.1f %6d\n", qPrintable(names[i]), median(process_ms[kinds[i]]),
                    median(loader_ms[kinds[i]]), median(window_ms[kinds[i]]), pages[kinds[i]]);
    const double ratio = median(process_ms[QStringLiteral("builtin")]) / median(process_ms[QStringLiteral("none")]);
    const bool met = ratio <= 2.0;
    std::printf("start with Python and the built-in extensions / start without Python = %.2f (target <= 2: %s)\n",
                ratio, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
