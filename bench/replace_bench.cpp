// Replace all in a large file, in the real window: how long it takes, and the longest time the
// window stops answering meanwhile (a 10 ms timer that the event loop must keep serving), for the
// replacement and for the Undo that takes it back.
//
//   tavri_bench_replace [--runs N]
//
// Files: 1,000,000 lines of Python (about 40 MB; the query "data" matches 500,000 times, "Reader"
// 100,000 times) and one line of 5,000,000 characters (held as pieces; "None" matches 89,000 times).
// Target: the longest stall of Replace all at most 200 ms. Exits 1 when it is missed.
#include "benchsupport.h"

#include "defaults.h"
#include "editortab.h"
#include "functions.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "replacewindow.h"
#include "startup.h"
#include "tabwidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// One case in this process: open `path` in the window, Replace all `query`, then Undo.
int run_case(const QString& path, const QString& query, int argc, char** argv)
{
    tavri::set_resource_folder(tavri::executable_folder(argv[0]) + QStringLiteral("/../bin"));
    tavri::style() = tavri::load_styles(tavri::resource_path(QStringLiteral("styles")));
    tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")), tavri::CONFIG_PATH());
    tavri::prepare_config_folder(tavri::CONFIG_PATH());
    QApplication app(argc, argv);
    IdeWindow window;
    window.show();
    window.add_tab(path);
    auto* tab = qobject_cast<EditorTab*>(window.tabs()->currentWidget());
    if (!tab)
        return 2;
    while (tab->is_loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ReplaceWindow replace(tab);
    replace.find_line->setText(query);
    replace.replace_line->setText(query + QStringLiteral("_x"));
    replace.show();
    QCoreApplication::processEvents();

    QSignalSpy done(&replace, &ReplaceWindow::replace_all_done);
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    replace.replace_all();
    while (done.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double replace_ms = clock.nsecsElapsed() / 1e6;
    stalls.stop();
    const qint64 count = done.first().first().value<qsizetype>();

    bench::StallMeter undo_stalls;
    undo_stalls.start();
    clock.restart();
    tab->undo();
    QCoreApplication::processEvents();
    const double undo_ms = clock.nsecsElapsed() / 1e6;
    undo_stalls.stop();
    std::printf("RESULT replace_ms=%.2f stall_ms=%lld count=%lld undo_ms=%.2f undo_stall_ms=%lld\n", replace_ms,
                stalls.longest_ms(), count, undo_ms, undo_stalls.longest_ms());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.value(0) == QLatin1String("--case"))
        return run_case(args.value(1), args.value(2), argc, argv);
    QCoreApplication app(argc, argv);
    int runs = 3;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0)
        runs = std::max(1, args.value(at + 1).toInt());

    QTemporaryDir dir;
    struct Case {
        QString label;
        QString path;
        QString query;
    };
    const QString large = dir.path() + QStringLiteral("/large.py");
    const QString line = dir.path() + QStringLiteral("/line.py");
    bench::write_python_file(large, 1000000);
    bench::write_long_line_file(line, 5 * 1000 * 1000);
    const QList<Case> cases = {{QStringLiteral("40 MB, \"data\""), large, QStringLiteral("data")},
                               {QStringLiteral("40 MB, \"Reader\""), large, QStringLiteral("Reader")},
                               {QStringLiteral("5 MB line, \"None\""), line, QStringLiteral("None")}};
    QMap<QString, QList<bench::Result>> results;
    for (int run = 0; run < runs; ++run) {
        for (const Case& c : cases) {
            QTemporaryDir home;
            const auto result = bench::run_child({QStringLiteral("--case"), c.path, c.query}, home.path());
            if (!result) {
                std::fprintf(stderr, "case %s failed\n", qPrintable(c.label));
                return 2;
            }
            results[c.label].append(*result);
        }
    }
    std::printf("Replace all, median of %d runs\n", runs);
    std::printf("%-20s %9s %11s %9s %9s %14s\n", "file, query", "replaced", "replace ms", "stall ms", "undo ms",
                "undo stall ms");
    bool met = true;
    for (const Case& c : cases) {
        const bench::Result r = bench::median_of(results[c.label]);
        std::printf("%-20s %9.0f %11.0f %9.0f %9.0f %14.0f\n", qPrintable(c.label), r.value("count"),
                    r.value("replace_ms"), r.value("stall_ms"), r.value("undo_ms"), r.value("undo_stall_ms"));
        met = met && r.value("stall_ms") <= 200;
    }
    std::printf("longest stall of Replace all <= 200 ms: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
