// Opening large Python files: an editor with Tavri's highlighter against a bare QPlainTextEdit.
//
// Without arguments it writes the test files and the default "python.hl" into a temporary
// folder, runs every case in a process of its own (so each peak memory figure is that case's
// alone) and prints a table. With "--case KIND FILE RULES" it runs one case and prints one
// RESULT line. Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "benchsupport.h"

#include "defaults.h"
#include "editortab.h"
#include "highlighter.h"
#include "lazyformatter.h"
#include "linepieces.h"
#include "settings.h"
#include "textcodec.h"

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSyntaxHighlighter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// ---------------------------------------------------------------- one case, in its own process

// Counts the viewport's paint events and remembers when the program last handled an event
// other than a timer tick (the caret blinks on a timer forever).
class Watch : public QObject {
public:
    explicit Watch(QElapsedTimer& clock) : clock_(clock) {}
    QObject* viewport = nullptr;
    int paints = 0;
    qint64 last_event_ms = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            last_event_ms = clock_.elapsed();
        if (watched == viewport && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QElapsedTimer& clock_;
};

// Runs the event loop until nothing but timer ticks has happened for `quiet_ms`.
qint64 wait_until_idle(QElapsedTimer& clock, Watch& watch, qint64 quiet_ms = 300)
{
    watch.last_event_ms = clock.elapsed();
    while (clock.elapsed() - watch.last_event_ms < quiet_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return watch.last_event_ms;
}

bool shown_lines_formatted(QPlainTextEdit& edit)
{
    // The last screen is shown (the caret is at the end); its code lines all carry formats,
    // except lines too long to format, which carry none.
    QTextBlock block = edit.document()->lastBlock();
    for (int n = 0; n < 10 && block.isValid(); ++n, block = block.previous()) {
        const bool plain = block.layout()->formats().isEmpty();
        // A line too long to format may be held in pieces, each shorter than the limit.
        const bool too_long = block.length() - 1 > tavri::LONG_LINE_LIMIT || tavri::is_piece(block);
        if (too_long ? !plain : block.text().trimmed().size() > 3 && plain)
            return false;
    }
    return true;
}

// Builds the editor of one case, the way the program builds it where there is one.
std::unique_ptr<QPlainTextEdit> open_editor(const QString& kind, const QString& file_name,
                                            const QString& rule_file, Highlighter*& highlighter)
{
    if (kind == QLatin1String("editortab")) {
        // The encoding that the window's first start sets in the settings (the case's home is new).
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        // As the tab commands do: the tab reads the file, then gets its language's highlighter.
        auto tab = std::make_unique<EditorTab>(file_name);
        if (!tab->load_error.isEmpty())
            return nullptr;
        // A large file comes in while the event loop runs; this case measures the whole of it.
        while (tab->is_loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tab->set_highlighter(new Highlighter(rule_file, tab->document()));
        highlighter = tab->highlighter;
        return tab;
    }
    // Read and decode as the editor tab does, strictly in the configured encoding.
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const auto text = tavri::decode_strict(file.readAll(), QStringLiteral("utf-8"));
    if (!text)
        return nullptr;
    auto edit = std::make_unique<QPlainTextEdit>();
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setPlainText(*text);
    if (kind == QLatin1String("tavri") || kind == QLatin1String("qsyntax")) {
        highlighter = new Highlighter(rule_file);
        highlighter->setParent(edit.get());
        if (kind == QLatin1String("tavri"))  // as EditorTab::set_highlighter attaches it
            highlighter->formatter()->attach(edit->document());
        else  // Qt's own attachment, which formats the whole document at once
            highlighter->setDocument(edit->document());
        auto* completer = new QCompleter(highlighter->complete_words, edit.get());
        completer->setWidget(edit.get());
        completer->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return edit;
}

int run_case(const QString& kind, const QString& file_name, const QString& rule_file)
{
    QElapsedTimer clock;
    Watch watch(clock);
    qApp->installEventFilter(&watch);
    clock.start();

    Highlighter* highlighter = nullptr;
    const std::unique_ptr<QPlainTextEdit> editor = open_editor(kind, file_name, rule_file, highlighter);
    if (!editor)
        return 2;
    QPlainTextEdit& edit = *editor;
    edit.resize(1000, 700);
    watch.viewport = edit.viewport();
    edit.moveCursor(QTextCursor::End);
    edit.show();
    while (watch.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 first_ms = clock.elapsed();
    const bool formatted = shown_lines_formatted(edit);
    // A large file fills the editor tab in slices on timer ticks after its first screen: idle
    // counts from the end of the filling.
    if (auto* tab = qobject_cast<EditorTab*>(&edit))
        while (tab->is_loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 idle_ms = wait_until_idle(clock, watch);
    const qint64 opened_blocks = highlighter ? highlighter->blocks_highlighted() : 0;

    // Type one character in the middle of the file.
    QTextCursor middle(edit.document()->findBlockByNumber(edit.document()->blockCount() / 2));
    middle.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(middle);
    edit.centerCursor();
    wait_until_idle(clock, watch);
    const qint64 before = highlighter ? highlighter->blocks_highlighted() : 0;
    QElapsedTimer typing;
    typing.start();
    QTest::keyClick(&edit, Qt::Key_X);
    const double type_ms = typing.nsecsElapsed() / 1e6;
    const qint64 typed_at = clock.elapsed();
    const qint64 type_idle_ms = wait_until_idle(clock, watch) - typed_at;
    const qint64 typed_blocks = highlighter ? highlighter->blocks_highlighted() - before : 0;

    // Detaching (another highlighter attached, or the highlighter released before its tab).
    QElapsedTimer detaching;
    detaching.start();
    if (kind == QLatin1String("qsyntax"))
        highlighter->setDocument(nullptr);
    else if (highlighter)
        highlighter->formatter()->detach();
    const double detach_ms = detaching.nsecsElapsed() / 1e6;

    std::printf("RESULT kind=%s lines=%d first_ms=%lld idle_ms=%lld peak_mb=%.1f formatted=%d "
                "opened_blocks=%lld type_ms=%.3f type_idle_ms=%lld type_blocks=%lld paints=%d detach_ms=%.1f\n",
                qPrintable(kind), edit.document()->blockCount(), static_cast<long long>(first_ms),
                static_cast<long long>(idle_ms), bench::peak_memory_mb(), formatted ? 1 : 0,
                static_cast<long long>(opened_blocks), type_ms, static_cast<long long>(type_idle_ms),
                static_cast<long long>(typed_blocks), watch.paints, detach_ms);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------- the driver

using bench::Result;

int run_all(int runs)
{
    QTemporaryDir dir;
    const QString rules = dir.path() + "/python.hl";
    QFile rule_file(rules);
    rule_file.open(QIODevice::WriteOnly);
    rule_file.write(tavri::default_rule_text(QStringLiteral("python.hl")).toLocal8Bit());
    rule_file.close();

    // Files of short lines (`lines` of them), or of one line of `chars` characters.
    struct Size { const char* name; int lines; int chars; bool with_qsyntax; };
    const Size sizes[] = {{"4 MB", 100000, 0, true}, {"40 MB", 1000000, 0, false},
                          {"1 MB", 1, 1000000, false}, {"5 MB", 1, 5000000, false}};
    std::printf("Opening Python files offscreen; median of %d runs, each run of each case in its own process.\n", runs);
    std::printf("first = time from reading the file to the first screen shown (highlighted for Tavri); idle = time\n"
                "until the event loop has nothing left to do; open blocks = lines formatted by then; type = one\n"
                "keystroke in the middle of the file, handled and re-highlighted; type blocks = lines formatted\n"
                "for it; detach = taking the highlighter off the document; peak = VmHWM of the case's process;\n"
                "formatted = the shown lines carry formats, except lines over %d characters, which carry none.\n\n",
                tavri::LONG_LINE_LIMIT);
    std::printf("%-6s %-20s %9s %9s %8s %12s %8s %12s %10s %10s\n", "file", "editor", "first ms", "idle ms",
                "peak MB", "open blocks", "type ms", "type blocks", "detach ms", "formatted");
    bool met = true;
    for (const Size& size : sizes) {
        const QString file = dir.path() + QStringLiteral("/file_%1_%2.py").arg(size.lines).arg(size.chars);
        if (size.chars > 0) {
            bench::write_long_line_file(file, size.chars);
            std::printf("%-6s one line of %d characters\n", size.name, size.chars);
        } else {
            bench::write_python_file(file, size.lines);
            std::printf("%-6s %d lines, %.1f MB\n", size.name, size.lines, QFileInfo(file).size() / 1e6);
        }
        QMap<QString, Result> medians;
        QStringList kinds = {"bare", "tavri", "editortab"};
        if (size.with_qsyntax)
            kinds << "qsyntax";
        // Runs alternate between the cases, so a busy spell of the machine hits them all alike.
        QMap<QString, QList<Result>> runs_of;
        for (int r = 0; r < runs; ++r)
            for (const QString& kind : kinds)
                if (const auto result = bench::run_child({QStringLiteral("--case"), kind, file, rules}, dir.path()))
                    runs_of[kind] << *result;
        for (const QString& kind : kinds) {
            const QList<Result> results = runs_of.value(kind);
            if (results.isEmpty()) {
                std::printf("%-6s %-20s failed\n", size.name, qPrintable(kind));
                met = false;
                continue;
            }
            const Result m = bench::median_of(results);
            medians[kind] = m;
            const char* label = kind == "bare"        ? "bare QPlainTextEdit"
                                : kind == "tavri"     ? "Tavri (lazy)"
                                : kind == "editortab" ? "Tavri EditorTab"
                                                      : "QSyntaxHighlighter";
            std::printf("%-6s %-20s %9.0f %9.0f %8.1f %12.0f %8.3f %12.0f %10.1f %10s\n", size.name, label,
                        m["first_ms"], m["idle_ms"], m["peak_mb"], m["opened_blocks"], m["type_ms"],
                        m["type_blocks"], m["detach_ms"], kind == "bare" ? "-" : (m["formatted"] > 0 ? "yes" : "NO"));
        }
        QFile::remove(file);
        for (const QString& kind : {QStringLiteral("tavri"), QStringLiteral("editortab")}) {
            if (!medians.contains("bare") || !medians.contains(kind))
                continue;
            const double ratio = medians[kind]["first_ms"] / std::max(1.0, medians["bare"]["first_ms"]);
            const bool ok = ratio <= 1.5 && medians[kind]["formatted"] > 0;
            met = met && ok;
            std::printf("%-6s %-20s first highlighted screen / bare first screen = %.2f (target <= 1.5: %s)\n",
                        size.name, kind == "tavri" ? "Tavri (lazy):" : "Tavri EditorTab:", ratio,
                        ok ? "met" : "NOT MET");
        }
        std::printf("\n");
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--case"))
        return run_case(args[2], args[3], args[4]);
    int runs = 3;
    if (args.size() == 3 && args[1] == QLatin1String("--runs"))
        runs = std::max(1, args[2].toInt());
    return run_all(runs);
}
