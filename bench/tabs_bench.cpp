// Many files at once: opening N files in tabs of the running window, and "Recover all" over N
// recovery copies. Both must cost the same per file however many there are, and the window must
// keep answering while they go on.
//
// Without arguments it runs every case for N = 250, 500, 1000 and 2000, each in a process of its
// own with a temporary home, and prints the time per file and the longest pause of the event loop.
// With "--case KIND N" it runs one case and prints one RESULT line. Run offscreen:
// QT_QPA_PLATFORM=offscreen.
//
// Cases:
//   add      add_tab called N times in a row: the cost of one tab as the count grows (the window
//            does not answer meanwhile; this is the per-file cost, not a way to open files)
//   open     open_paths with N files, as a later start hands them over: batches with the event
//            loop turning between them
//   recover  "Recover all" in the recovery dialog over N copies, until every text is in
#include "benchsupport.h"
#include "defaults.h"
#include "editortab.h"
#include "functions.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "recovery.h"
#include "recoverydialog.h"
#include "startup.h"
#include "tabwidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

QStringList make_files(const QString& folder, int count)
{
    QStringList paths;
    for (int n = 0; n < count; ++n) {
        const QString path = folder + QStringLiteral("/file_%1.py").arg(n, 5, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("def f%1():\n    return %1\n").replace("%1", QByteArray::number(n)));
        paths << path;
    }
    return paths;
}

bool all_loaded(IdeWindow& window, int count)
{
    const QList<EditorTab*> editors = window.all_editors();
    if (editors.size() < count)
        return false;
    for (const EditorTab* tab : editors)
        if (tab->is_loading())
            return false;
    return true;
}

void wait_until(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int run_case(int argc, char** argv, const QString& kind, int count)
{
    tavri::set_resource_folder(tavri::executable_folder(argv[0]) + QStringLiteral("/../bin"));
    tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")), tavri::CONFIG_PATH());
    tavri::prepare_config_folder(tavri::CONFIG_PATH());
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QStringList paths = make_files(folder.path(), count);
    IdeWindow window;
    window.show();
    QApplication::processEvents();

    std::unique_ptr<RecoveryDialog> dialog;
    if (kind == QLatin1String("recover")) {
        const QString recovery = tavri::recovery_folder(tavri::CONFIG_PATH());
        for (const QString& path : paths) {
            tavri::RecoveryEntry entry;
            entry.file = path;
            entry.encoding = QStringLiteral("utf-8");
            entry.time = QDateTime::currentDateTimeUtc();
            entry.text = QStringLiteral("recovered = True\n");
            tavri::write_recovery_entry(recovery, entry);
        }
        dialog = std::make_unique<RecoveryDialog>(&window, tavri::list_recovery_entries(recovery));
        dialog->show();
        QApplication::processEvents();
    }

    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    // The question asked before more than a few hundred files is answered "Open".
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* open = box->button(QMessageBox::Open))
                open->click();
    });
    answer.start();
    if (kind == QLatin1String("add")) {
        for (const QString& path : paths)
            window.add_tab(path);
    } else if (kind == QLatin1String("open")) {
        window.open_paths(paths);
    } else {
        dialog->recover_all();
    }
    const qint64 call_ms = clock.elapsed();
    wait_until([&] { return all_loaded(window, count); });
    const qint64 total_ms = clock.elapsed();
    const int dialog_height = dialog ? dialog->height() : 0;
    std::printf("RESULT total_ms=%lld call_ms=%lld stall_ms=%lld tabs=%lld dialog_px=%d\n", (long long)total_ms,
                (long long)call_ms, (long long)stalls.longest_ms(), (long long)window.all_editors().size(), dialog_height);
    std::fflush(stdout);
    // Leaving without closing the window: the close handler would ask about the recovered texts.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--case")
        return run_case(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    QCoreApplication app(argc, argv);
    const QList<int> counts = {250, 500, 1000, 2000};
    const QStringList kinds = {QStringLiteral("add"), QStringLiteral("open"), QStringLiteral("recover")};
    bool met = true;
    for (const QString& kind : kinds) {
        std::printf("%-8s %6s %10s %10s %10s %10s\n", qPrintable(kind), "files", "total ms", "ms/file", "stall ms",
                    "dialog px");
        double first_per_file = 0;
        double last_per_file = 0;
        qint64 worst_stall = 0;
        bool all_ran = true;
        for (int count : counts) {
            QTemporaryDir home;
            const auto result = bench::run_child({QStringLiteral("--case"), kind, QString::number(count)}, home.path());
            if (!result) {
                std::printf("%-8s %6d failed\n", "", count);
                all_ran = false;
                continue;
            }
            const double per_file = result->value(QStringLiteral("total_ms")) / count;
            first_per_file = first_per_file == 0 ? per_file : first_per_file;
            last_per_file = per_file;
            worst_stall = std::max<qint64>(worst_stall, qint64(result->value(QStringLiteral("stall_ms"))));
            std::printf("%-8s %6d %10.0f %10.2f %10.0f %10.0f\n", "", count, result->value(QStringLiteral("total_ms")),
                        per_file, result->value(QStringLiteral("stall_ms")), result->value(QStringLiteral("dialog_px")));
            std::fflush(stdout);
        }
        // Linear: the cost per file at 2000 files within twice the cost at 250.
        const bool linear = all_ran && last_per_file <= 2 * first_per_file;
        std::printf("  %s: ms per file at %d / at %d = %.2f (target <= 2): %s\n", qPrintable(kind), counts.last(),
                    counts.first(), first_per_file > 0 ? last_per_file / first_per_file : 0, linear ? "met" : "NOT met");
        met = met && linear;
        if (kind != QLatin1String("add")) {
            // The window answers: no pause of the event loop over 500 ms.
            const bool answering = all_ran && worst_stall <= 500;
            std::printf("  %s: longest pause %lld ms (target <= 500): %s\n", qPrintable(kind), (long long)worst_stall,
                        answering ? "met" : "NOT met");
            met = met && answering;
        }
    }
    return met ? 0 : 1;
}
