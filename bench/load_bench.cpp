// Opening large files: the program as it starts with a file on its command line against a bare
// window holding one QPlainTextEdit that gets the same text with setPlainText before it is shown.
//
// Without arguments it makes the files, runs every case in a process of its own (alternating the
// cases, so a busy spell of the machine hits them alike), prints the medians and a verdict, and
// exits with 1 when a target is missed. With "--case KIND FILE" it runs one case and prints one
// RESULT line. Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "benchsupport.h"

#include "defaults.h"
#include "editortab.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "findwindow.h"
#include "functions.h"
#include "highlighter.h"
#include "lazyformatter.h"
#include "linepieces.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "recovery.h"
#include "startup.h"
#include "tabwidget.h"
#include "textcodec.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

// ---------------------------------------------------------------- one case, in its own process

// Counts paints of one viewport. With `shown_formatted` set, it also notes when a paint first
// showed formatted lines: asked at the next event after the paint, when the paint is done and
// nothing else has run yet.
class PaintCounter : public QObject {
public:
    QObject* viewport = nullptr;
    int paints = 0;
    std::function<bool()> shown_formatted;
    QElapsedTimer* clock = nullptr;
    qint64 first_formatted_ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool paint = watched == viewport && event->type() == QEvent::Paint;
        if (check_next_ && !paint && shown_formatted && first_formatted_ms < 0) {
            check_next_ = false;
            if (shown_formatted())
                first_formatted_ms = clock->elapsed();
        }
        if (paint) {
            ++paints;
            check_next_ = true;
        }
        return false;
    }

private:
    bool check_next_ = false;
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits in a real event loop, so the process sleeps when nothing happens (polling with
// processEvents would keep a core busy and make every idle measure read 100 %).
void process_for(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// For a file of one long line: a click into its middle, then the CPU the program spends while the
// user only looks (the caret blinks), then one key typed there.
void measure_long_line(QPlainTextEdit& edit, PaintCounter& counter, bench::Result& result)
{
    QTextCursor middle(edit.document());
    middle.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(middle);
    const QRect caret = edit.cursorRect();
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, caret.center());
    process_for(500);
    const double cpu_before = cpu_seconds();
    process_for(3000);
    result[QStringLiteral("idle_cpu_pct")] = (cpu_seconds() - cpu_before) / 3.0 * 100.0;

    const int paints = counter.paints;
    QElapsedTimer typing;
    typing.start();
    QTest::keyClick(&edit, Qt::Key_X);
    while (counter.paints == paints && typing.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result[QStringLiteral("key_ms")] = typing.nsecsElapsed() / 1e6;
}

// The Find window over the long line: a query that matches in it, typed, until the list shows it.
void measure_find(EditorTab& tab, bench::Result& result)
{
    FindWindow find(&tab);
    find.show();
    process_for(200);
    PaintCounter counter;
    counter.viewport = find.list->viewport();
    QCoreApplication::instance()->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    find.find_line->setText(tab.document()->firstBlock().text().mid(100, 3));
    while (counter.paints == 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result[QStringLiteral("find_ms")] = clock.nsecsElapsed() / 1e6;
    QCoreApplication::instance()->removeEventFilter(&counter);
}

QString read_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tavri::decode_strict(file.readAll(), QStringLiteral("utf-8")).value_or(QString());
}

int run_bare(const QString& path, QElapsedTimer& clock, int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* edit = new QPlainTextEdit(&window);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    window.setCentralWidget(edit);
    window.resize(1000, 700);
    PaintCounter counter;
    counter.viewport = edit->viewport();
    app.installEventFilter(&counter);
    if (!path.isEmpty()) {
        edit->setPlainText(read_text(path));
        edit->moveCursor(QTextCursor::End);
    }
    window.show();
    while (counter.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bench::Result result;
    result[QStringLiteral("shown_ms")] = clock.elapsed();
    result[QStringLiteral("first_ms")] = clock.elapsed();
    result[QStringLiteral("ready_ms")] = clock.elapsed();
    result[QStringLiteral("stall_ms")] = 0;
    result[QStringLiteral("peak_mb")] = bench::peak_memory_mb();
    if (!path.isEmpty() && edit->document()->blockCount() == 1)
        measure_long_line(*edit, counter, result);
    std::printf("RESULT");
    for (auto it = result.begin(); it != result.end(); ++it)
        std::printf(" %s=%.2f", qPrintable(it.key()), it.value());
    std::printf("\n");
    return 0;
}

bool first_screen_highlighted(EditorTab& tab)
{
    if (!tab.highlighter || tab.document()->blockCount() <= 1)
        return false;
    // The top line (the view stays at the start while the file comes in).
    const QTextBlock first = tab.document()->firstBlock();
    return first.isValid() && tab.highlighter->formatter()->is_formatted(first);
}

int run_tavri(const QString& path, QElapsedTimer& clock, int argc, char** argv)
{
    // As the program starts: styles, registry, configuration folder, extensions, the window.
    tavri::set_resource_folder(tavri::executable_folder(argv[0]) + QStringLiteral("/../bin"));
    tavri::style() = tavri::load_styles(tavri::resource_path(QStringLiteral("styles")));
    tavri::language_list().load(tavri::config_item(QStringLiteral("languages.json")), tavri::CONFIG_PATH());
    tavri::prepare_config_folder(tavri::CONFIG_PATH());
    tavri::ext::load_extensions();
    QApplication app(argc, argv);
    IdeWindow window(ExtensionHost::start_extensions);
    QCoreApplication::processEvents();
    bench::Result result;
    result[QStringLiteral("shown_ms")] = clock.elapsed();
    if (path.isEmpty()) {
        result[QStringLiteral("ready_ms")] = clock.elapsed();
        std::printf("RESULT shown_ms=%.2f ready_ms=%.2f\n", result[QStringLiteral("shown_ms")],
                    result[QStringLiteral("ready_ms")]);
        return 0;
    }

    bench::StallMeter stalls;
    stalls.start();
    window.add_tab(path);
    auto* tab = window.current_editor();
    if (!tab)
        return 2;
    PaintCounter counter;
    counter.viewport = tab->viewport();
    counter.clock = &clock;
    counter.shown_formatted = [tab] { return first_screen_highlighted(*tab); };
    app.installEventFilter(&counter);
    while (tab->is_loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Ready: the whole text in, the caret at the end, the screen there painted.
    const int paints = counter.paints;
    while (counter.paints == paints)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result[QStringLiteral("ready_ms")] = clock.elapsed();
    stalls.stop();
    // A long line is shown without formats: its first screen is its first paint.
    result[QStringLiteral("first_ms")] = counter.first_formatted_ms >= 0 ? counter.first_formatted_ms : clock.elapsed();
    result[QStringLiteral("stall_ms")] = stalls.longest_ms();
    result[QStringLiteral("stall_end_ms")] = stalls.longest_end_ms();
    result[QStringLiteral("peak_mb")] = bench::peak_memory_mb();
    result[QStringLiteral("caret_at_end")] = tab->textCursor().atEnd() ? 1 : 0;
    if (tavri::line_count(*tab->document()) == 1) {
        measure_long_line(*tab, counter, result);
        measure_find(*tab, result);
    } else {
        // A key typed, then the recovery copy the tab takes a second later: its share of the
        // GUI thread (one copy of the text; the rest runs on the recovery worker).
        QTest::keyClick(tab, Qt::Key_X);
        bench::StallMeter copying;
        copying.start();
        tab->write_recovery();
        while (tab->is_copying_for_recovery())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        copying.stop();
        result[QStringLiteral("recovery_ms")] = copying.longest_ms();
        tavri::RecoveryQueue::wait();
    }
    std::printf("RESULT");
    for (auto it = result.begin(); it != result.end(); ++it)
        std::printf(" %s=%.2f", qPrintable(it.key()), it.value());
    std::printf("\n");
    std::fflush(stdout);
    // Leaving at once: the measurement is done, and closing would ask nothing anyway.
    std::_Exit(0);
}

// ---------------------------------------------------------------- the driver

struct FileCase {
    QString label;
    QString path;
};

int run_all(int runs)
{
    QTemporaryDir dir;
    const QList<FileCase> files = {
        {QStringLiteral("no file"), QString()},
        {QStringLiteral("4 MB"), dir.path() + QStringLiteral("/medium.py")},
        {QStringLiteral("40 MB"), dir.path() + QStringLiteral("/large.py")},
        {QStringLiteral("5 MB line"), dir.path() + QStringLiteral("/line.py")},
    };
    bench::write_python_file(files[1].path, 100000);
    bench::write_python_file(files[2].path, 1000000);
    bench::write_long_line_file(files[3].path, 5 * 1000 * 1000);

    const QStringList kinds = {QStringLiteral("bare"), QStringLiteral("tavri")};
    QMap<QString, QList<bench::Result>> results;
    for (int run = 0; run < runs; ++run) {
        for (const FileCase& file : files) {
            for (const QString& kind : kinds) {
                QTemporaryDir home;
                const auto result = bench::run_child({QStringLiteral("--case"), kind,
                                                      file.path.isEmpty() ? QStringLiteral("-") : file.path},
                                                     home.path());
                if (!result) {
                    std::fprintf(stderr, "case %s %s failed\n", qPrintable(kind), qPrintable(file.label));
                    return 2;
                }
                results[file.label + u'/' + kind].append(*result);
            }
        }
    }

    std::printf("%-10s %-6s %10s %10s %9s %9s %9s %8s %9s %9s %9s\n", "file", "editor", "process ms", "shown ms",
                "first ms", "ready ms", "stall ms", "peak MB", "idle CPU%", "key ms", "find ms");
    QMap<QString, bench::Result> median;
    for (const FileCase& file : files) {
        for (const QString& kind : kinds) {
            const bench::Result r = bench::median_of(results[file.label + u'/' + kind]);
            median[file.label + u'/' + kind] = r;
            std::printf("%-10s %-6s %10.0f %10.0f %9.0f %9.0f %9.0f %8.1f %9s %9s %9s\n", qPrintable(file.label),
                        qPrintable(kind), r.value("process_ms"), r.value("shown_ms"), r.value("first_ms"),
                        r.value("ready_ms"), r.value("stall_ms"), r.value("peak_mb"),
                        r.contains("idle_cpu_pct") ? qPrintable(QString::number(r.value("idle_cpu_pct"), 'f', 1)) : "-",
                        r.contains("key_ms") ? qPrintable(QString::number(r.value("key_ms"), 'f', 1)) : "-",
                        r.contains("find_ms") ? qPrintable(QString::number(r.value("find_ms"), 'f', 1)) : "-");
        }
    }

    bool all_met = true;
    const auto verdict = [&all_met](const char* what, double value, double bound, const char* unit) {
        const bool met = value <= bound;
        all_met = all_met && met;
        std::printf("%-62s %8.2f%s (target <= %.2f%s: %s)\n", what, value, unit, bound, unit, met ? "met" : "NOT met");
    };
    const auto ratio = [&median](const QString& file, const char* key) {
        const double bare = median[file + QStringLiteral("/bare")].value(key);
        return bare > 0 ? median[file + QStringLiteral("/tavri")].value(key) / bare : 0.0;
    };
    std::printf("\n");
    verdict("start-up without a file / bare window", ratio(QStringLiteral("no file"), "process_ms"), 2.0, "x");
    for (const QString label : {QStringLiteral("4 MB"), QStringLiteral("40 MB"), QStringLiteral("5 MB line")})
        verdict(qPrintable(label + QStringLiteral(": longest stall after the window is shown")),
                median[label + QStringLiteral("/tavri")].value("stall_ms"), 200, " ms");
    verdict("4 MB: ready / bare ready", ratio(QStringLiteral("4 MB"), "ready_ms"), 1.3, "x");
    verdict("40 MB: first highlighted screen", median[QStringLiteral("40 MB/tavri")].value("first_ms"), 1000, " ms");
    verdict("40 MB: ready / bare ready", ratio(QStringLiteral("40 MB"), "ready_ms"), 1.1, "x");
    verdict("40 MB: peak memory / bare peak memory", ratio(QStringLiteral("40 MB"), "peak_mb"), 1.1, "x");
    verdict("40 MB: longest GUI pause while a recovery copy is taken", median[QStringLiteral("40 MB/tavri")].value("recovery_ms"),
            20, " ms");
    verdict("5 MB line: ready / bare ready", ratio(QStringLiteral("5 MB line"), "ready_ms"), 1.2, "x");
    verdict("5 MB line: one key typed in the line", median[QStringLiteral("5 MB line/tavri")].value("key_ms"), 50, " ms");
    verdict("5 MB line: Find of a text in the line, until the list shows it",
            median[QStringLiteral("5 MB line/tavri")].value("find_ms"), 200, " ms");
    verdict("5 MB line: CPU while the caret blinks after a click", median[QStringLiteral("5 MB line/tavri")].value("idle_cpu_pct"),
            5, " %");
    std::printf("verdict: %s\n", all_met ? "every target met" : "some targets NOT met");
    return all_met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    if (argc >= 4 && QByteArray(argv[1]) == "--case") {
        const QString path = QByteArray(argv[3]) == "-" ? QString() : QString::fromLocal8Bit(argv[3]);
        return QByteArray(argv[2]) == "bare" ? run_bare(path, clock, argc, argv) : run_tavri(path, clock, argc, argv);
    }
    QCoreApplication app(argc, argv);
    int runs = 3;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    return run_all(runs);
}
