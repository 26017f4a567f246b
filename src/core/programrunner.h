#pragma once
// Running or debugging a file: the template choice, the run files and the run script, one worker
// thread per run. A worker gets plain values when it starts and hands its status text back to the
// thread of the ProgramRunner as a queued call.
#include "platform.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavri {

// What a run needs, read on the GUI thread when the run starts.
struct RunRequest {
    QString file;      // full path, "/" separators
    QString path;      // the folder that holds it
    QString filename;  // the name without folder
    QString language;  // the tab's language, empty when none matched
    std::optional<QString> start_command;  // the tab's templates
    std::optional<QString> debug_command;
    bool project_open = false;
    std::optional<QString> project_start_command;  // the open project's templates
    std::optional<QString> project_debug_command;
    QStringList language_names;  // the registry's names when the run starts
    bool debug = false;
    QString config_path;  // where the command file and the script go
    Platform platform = current_platform();
    // The script's standard input; empty: the program's own, so the final prompt waits there.
    QString input_file;
};

// The template of a run: the project's when a project is open, else the tab's while its language
// is still in the registry; nothing when neither applies.
std::optional<QString> choose_template(const RunRequest& request);

// The status text for a file that has no template: "Can`t start " and the quoted name.
QString cannot_start_status(const QString& filename);

// Does the whole run on the calling thread and gives the status text for the status line.
QString run_program(const RunRequest& request);

class ProgramRunner : public QObject {
    Q_OBJECT

public:
    explicit ProgramRunner(QObject* parent = nullptr);
    // Waits for every run still going.
    ~ProgramRunner() override;

    // Starts a worker thread for `request` and returns at once.
    void start(const RunRequest& request);
    // Blocks until every run has ended and cleaned up. Statuses still queued stay queued.
    void wait_all();
    // Runs whose worker has not ended yet.
    int running() const;

Q_SIGNALS:
    // On this object's thread, once per run, in the order the runs end.
    void finished(const QString& status);

private:
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void join_finished();

    mutable std::mutex mutex_;
    std::list<Run> runs_;
};

}  // namespace tavri
