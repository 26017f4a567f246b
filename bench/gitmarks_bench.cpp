// Git marks: how soon the file tree's states of a repository of 10,000 files appear and how long
// the window stalls meanwhile, and how soon the gutter's marks of a 100,000-line file follow a
// key. Runs offscreen (QT_QPA_PLATFORM=offscreen) in a temporary home and repositories made with
// the git command line; prints the median of a few runs and exits 1 when a target is missed.
//
// Targets: tree states within 1000 ms, no stall over 100 ms; gutter marks within 100 ms of the
// last key (the pause before comparing included).
#include "benchsupport.h"
#include "editortab.h"
#include "gitlinemarker.h"
#include "gittreedecoration.h"
#include "linenumberarea.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// Waits without a time limit. A program that can't be started and a command that exits with
// another code than 0 both give false.
bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// The name and address go into the repository's own config because git refuses to commit without
// an identity and the temporary home holds none.
bool make_repository(const QString& folder)
{
    QDir().mkpath(folder);
    return git(folder, {"init", "-q", "-b", "master"}) && git(folder, {"config", "user.name", "Bench"}) &&
           git(folder, {"config", "user.email", "bench@example.invalid"});
}

// Makes the missing parent folders first, so callers can name a path such as new/n0.py straight
// away; an existing file is replaced.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// 10,000 files in 100 folders, committed; then 100 changed, 50 new and 20 ignored.
bool make_tree_repository(const QString& repo)
{
    if (!make_repository(repo))
        return false;
    // Written before the commit, so the rule is tracked itself and the .log files made below count
    // as ignored, not as new.
    write(repo + "/.gitignore", "*.log\n");
    for (int folder = 0; folder < 100; ++folder)
        for (int n = 0; n < 100; ++n)
            write(QStringLiteral("%1/d%2/f%3.py").arg(repo).arg(folder).arg(n), QByteArray("x = ") + QByteArray::number(n) + "\n");
    if (!git(repo, {"add", "-A"}) || !git(repo, {"commit", "-qm", "files"}))
        return false;
    // One file in each folder: d0/f0.py, d1/f1.py and so on to d99/f99.py. The new text is 8 bytes
    // against 6 or 7 before, so git sees the change by size alone, even when the file times are
    // equal.
    for (int n = 0; n < 100; ++n)
        write(QStringLiteral("%1/d%2/f%3.py").arg(repo).arg(n).arg(n), "changed\n");
    for (int n = 0; n < 50; ++n)
        write(QStringLiteral("%1/new/n%2.py").arg(repo).arg(n), "new\n");
    for (int n = 0; n < 20; ++n)
        write(QStringLiteral("%1/d%2/out.log").arg(repo).arg(n), "log\n");
    return true;
}

// One run's figures: the time from set_folder() to the marks' signal, the longest stall in
// between, and the number of entries marked by then.
struct TreeRun {
    double ms = 0;
    double stall_ms = 0;
    qsizetype marks = 0;
};

// Builds a new model and new marks for each run, so no run starts with the states of the one
// before.
TreeRun tree_run(const QString& repo)
{
    QFileSystemModel model;
    GitTreeMarks marks(&model, nullptr);
    QSignalSpy done(&marks, &GitTreeMarks::marks_changed);
    bench::StallMeter stalls;
    // Started ahead of set_folder(), so time that call itself holds the GUI thread counts as a
    // stall too.
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    marks.set_folder(repo);
    // If no signal comes, the run reads about 30000 ms and so counts as a slow one.
    done.wait(30000);
    TreeRun run;
    run.ms = clock.nsecsElapsed() / 1e6;
    stalls.stop();
    run.stall_ms = double(stalls.longest_ms());
    run.marks = marks.marks().size();
    return run;
}

struct GutterRun {
    double ms = 0;
    double stall_ms = 0;
};

// Each round edits a line of its own, 50000, 50001 and then 50002: a line already marked as
// changed by an earlier round would end the wait below before the new key was compared.
GutterRun gutter_run(EditorTab& tab, GitLineMarker& marker, int round)
{
    QTextCursor cursor(tab.document()->findBlockByNumber(50000 + round));
    cursor.movePosition(QTextCursor::EndOfBlock);
    tab.setTextCursor(cursor);
    QSignalSpy done(&marker, &GitLineMarker::marks_changed);
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&tab, Qt::Key_X);
    // A signal whose marks don't yet show this line as changed is passed over. Five seconds
    // without a signal end the loop, which leaves a time far over the target.
    while (done.wait(5000) && !(marker.marks().value(50000 + round) & tavri::LINE_CHANGED)) {
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    stalls.stop();
    return {ms, double(stalls.longest_ms())};
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application and any settings exist; the git processes inherit it as well, so
    // the user's own git config has no effect on the figures.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    // Has to be stored before the EditorTab below reads its file, as the new home has no settings.
    tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
    const int runs = 3;
    bool met = true;

    const QString tree_repo = home.path() + "/tree";
    if (!make_tree_repository(tree_repo)) {
        std::printf("could not make the repository\n");
        return 1;
    }
    QList<double> tree_ms, tree_stall;
    qsizetype tree_marks = 0;
    for (int run = 0; run < runs; ++run) {
        const TreeRun result = tree_run(tree_repo);
        tree_ms << result.ms;
        tree_stall << result.stall_ms;
        tree_marks = result.marks;
    }
    const double tree_median = bench::median(tree_ms);
    // The time is judged by its median but the stall by its worst run, so a single long freeze
    // misses the target.
    const double tree_worst_stall = *std::max_element(tree_stall.begin(), tree_stall.end());
    std::printf("tree   10000 files, 170 marked: states in %.0f ms (median of %d; target <= 1000), longest stall "
                "%.0f ms (worst; target <= 100), %lld entries marked\n",
                tree_median, runs, tree_worst_stall, (long long)tree_marks);
    // The count is a lower bound, 100 changed + 50 new + 20 ignored, so quick but incomplete
    // states don't pass.
    met = met && tree_median <= 1000 && tree_worst_stall <= 100 && tree_marks >= 170;

    const QString gutter_repo = home.path() + "/gutter";
    if (!make_repository(gutter_repo))
        return 1;
    bench::write_python_file(gutter_repo + "/big.py", 100000);
    if (!git(gutter_repo, {"add", "-A"}) || !git(gutter_repo, {"commit", "-qm", "big"}))
        return 1;
    EditorTab tab(gutter_repo + "/big.py");
    tab.resize(800, 600);
    tab.show();
    auto marker = new GitLineMarker(&tab);
    QSignalSpy first(marker, &GitLineMarker::marks_changed);
    // Typing starts only when the whole text is in and a first comparison has been reported;
    // otherwise the first round would time the loading as well.
    while (tab.is_loading() || first.isEmpty())
        if (!first.wait(30000))
            return 1;
    QList<double> gutter_ms, gutter_stall;
    for (int run = 0; run < runs; ++run) {
        const GutterRun result = gutter_run(tab, *marker, run);
        gutter_ms << result.ms;
        gutter_stall << result.stall_ms;
    }
    const double gutter_median = bench::median(gutter_ms);
    std::printf("gutter 100000 lines: marks %.0f ms after the key (median of %d, %d ms pause included; target <= "
                "100), longest stall %.0f ms\n",
                gutter_median, runs, GitLineMarker::DELAY_MS, *std::max_element(gutter_stall.begin(), gutter_stall.end()));
    // Only the time decides here; the gutter's stall is printed for information. An earlier miss
    // stays in the result.
    met = met && gutter_median <= 100;
    std::printf("%s\n", met ? "targets met" : "targets missed");
    return met ? 0 : 1;
}
