// Find in files against grep: the same query over the same folder, side by side.
//
//   tavri_bench_find [--runs N] [--once] [FOLDER [QUERY]]     (default /usr/include, "pthread_mutex_lock")
//
// Each run searches FOLDER three ways, in turn, so a busy spell of the machine hits them alike:
//   - engine: tavri::search_files on this thread, every result kept (what the worker does);
//   - window: the Find in files window, from Enter to the end of the search with every result
//     listed (worker, hand-over to the GUI thread, the result tree), offscreen;
//   - grep:   grep -rn QUERY FOLDER, its output read through a pipe, as a user's terminal would.
// It prints the median of each and the ratios to grep; the target is window / grep <= 1.5, and the
// program exits 1 when it is missed. --once runs the window case once and prints nothing but its
// time: for timing whole processes from outside.
#include "filesearch.h"
#include "findinfileswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct Counts {
    int lines = 0;
    int files = 0;
};

double time_engine(const QString& folder, const QString& query, Counts& counts)
{
    tavri::FileSearchQuery q;
    q.root = folder;
    q.query = query;
    q.size_limit = FindInFilesWindow::SIZE_LIMIT;
    std::atomic_bool cancel{false};
    std::vector<tavri::FileMatches> kept;
    QElapsedTimer clock;
    clock.start();
    const tavri::FileSearchSummary summary =
        tavri::search_files(q, cancel, [&](tavri::FileMatches&& found) { kept.push_back(std::move(found)); });
    const double ms = clock.nsecsElapsed() / 1e6;
    counts = {summary.lines, summary.files_matched};
    return ms;
}

double time_window(const QString& folder, const QString& query, int* lines = nullptr)
{
    FindInFilesWindow window(nullptr, {});
    window.set_folder(folder);
    window.exclude_line->clear();
    window.find_line->setText(query);
    window.show();
    QApplication::processEvents();
    QSignalSpy finished(&window, &FindInFilesWindow::search_finished);
    QElapsedTimer clock;
    clock.start();
    window.start_search();
    while (finished.isEmpty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (lines) {
        *lines = 0;
        for (int i = 0; i < window.results->topLevelItemCount(); ++i)
            *lines += window.results->topLevelItem(i)->childCount();
    }
    return ms;
}

double time_grep(const QString& folder, const QString& query, int& lines)
{
    QProcess grep;
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-rn"), QStringLiteral("--"), query, folder});
    grep.waitForStarted();
    qint64 newlines = 0;
    while (grep.state() != QProcess::NotRunning || grep.bytesAvailable() > 0) {
        if (!grep.bytesAvailable())
            grep.waitForReadyRead(100);
        newlines += grep.readAll().count('\n');
    }
    grep.waitForFinished();
    const double ms = clock.nsecsElapsed() / 1e6;
    lines = int(newlines);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    bool once = false;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.removeAll(QStringLiteral("--once")) > 0)
        once = true;
    const QString folder = args.value(0, QStringLiteral("/usr/include"));
    const QString query = args.value(1, QStringLiteral("pthread_mutex_lock"));
    if (once) {
        std::printf("%.1f\n", time_window(folder, query));
        return 0;
    }

    // One search first, so every case meets the same warm file cache.
    Counts counts;
    time_engine(folder, query, counts);
    QList<double> engine, window, grep;
    int window_lines = 0;
    int grep_lines = 0;
    for (int run = 0; run < runs; ++run) {
        engine << time_engine(folder, query, counts);
        window << time_window(folder, query, &window_lines);
        grep << time_grep(folder, query, grep_lines);
    }
    const double e = median(engine), w = median(window), g = median(grep);
    std::printf("find in files: \"%s\" under %s, median of %d runs\n", qPrintable(query), qPrintable(folder), runs);
    std::printf("%-8s %10s %8s\n", "case", "ms", "lines");
    std::printf("%-8s %10.1f %8d  (%d files)\n", "engine", e, counts.lines, counts.files);
    std::printf("%-8s %10.1f %8d\n", "window", w, window_lines);
    std::printf("%-8s %10.1f %8d  (binary files report one line each)\n", "grep", g, grep_lines);
    const double ratio = g > 0 ? w / g : 0;
    std::printf("engine / grep = %.2f, window / grep = %.2f (target <= 1.5: %s)\n", g > 0 ? e / g : 0, ratio,
                ratio <= 1.5 ? "met" : "MISSED");
    return ratio <= 1.5 ? 0 : 1;
}
