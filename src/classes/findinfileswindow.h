#pragma once
// Searches every file under a folder (the project's, or one chosen) and lists the lines found,
// grouped by file, each with its line number and the match highlighted. The search runs on a
// worker: results come in while it runs, Stop ends it, and a new search drops the old one's.
// A click or Enter on a result opens its file with the match selected.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "filesearch.h"

class FindInFilesWindow : public QDialog {
    Q_OBJECT

public:
    // Opens `path` and selects [column, column + length) of line `line` (counted from 0).
    using OpenMatch = std::function<void(const QString& path, int line, int column, int length)>;
    FindInFilesWindow(QWidget* parent, OpenMatch open_match);
    ~FindInFilesWindow() override;

    // Sets the folder searched from now on.
    void set_folder(const QString& folder);
    QString folder() const { return folder_; }
    // Labels everything in the interface language stored at this moment.
    void relabel();

    // Starts a search with what the fields hold, ending one that runs.
    void start_search();
    // Ends the running search; what has come in stays listed.
    void stop_search();
    bool is_searching() const { return searching_; }
    // Opens the result `item` (a line, or a file at its first line).
    void open_item(QTreeWidgetItem* item);

    QLineEdit* find_line = nullptr;
    QCheckBox* match_case = nullptr;
    QCheckBox* whole_word = nullptr;
    QCheckBox* regular_expression = nullptr;
    QLabel* folder_label = nullptr;
    QPushButton* choose_folder_btn = nullptr;
    QLineEdit* include_line = nullptr;
    QLineEdit* exclude_line = nullptr;
    QPushButton* search_btn = nullptr;
    QTreeWidget* results = nullptr;
    QLabel* summary = nullptr;

    // Files larger than this are skipped.
    static constexpr qint64 SIZE_LIMIT = 16 * 1024 * 1024;

Q_SIGNALS:
    // The search has ended, by itself or stopped.
    void search_finished(const tavri::FileSearchSummary& summary);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take_batch(quint64 job, std::vector<tavri::FileMatches> batch);
    void take_summary(quint64 job, const tavri::FileSearchSummary& summary);
    void choose_folder();
    void show_summary(const tavri::FileSearchSummary& summary);

    OpenMatch open_match_;
    QString folder_;
    QString code_;
    // Each search has its number; what comes from an older one is dropped.
    quint64 job_ = 0;
    std::shared_ptr<std::atomic_bool> cancel_;
    bool searching_ = false;
    int lines_shown_ = 0;
    int files_shown_ = 0;
};
