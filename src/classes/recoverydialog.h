#pragma once
// Offered at start when recovery copies were left by a run that did not end normally: one row per
// copy with its file, its time and how the file on disk compares, and Recover or Discard for each.
#include "recovery.h"

#include <QDialog>
#include <QList>

class WindowFace;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class RecoveryDialog : public QDialog {
    Q_OBJECT

public:
    RecoveryDialog(WindowFace* window, QList<tavri::RecoveryListing> listings);

    // Shows the dialog when the recovery folder holds copies; returns at once when it holds none.
    static void offer(WindowFace* window);

    // Opens the file as a tab holding the recovered text, marked changed; the file on disk is not
    // written (a file deleted since is made again, empty, as New makes one), and autosave leaves the
    // tab alone until the user saves it. The copy stays until the tab's own copy replaces it or the
    // tab is saved.
    void recover(int row);
    // Recovers every row that can be recovered and is not dealt with yet. Many rows go in batches
    // with the event loop turning between them and the count in `progress`, so the window and
    // this dialog keep answering; a few go at once.
    void recover_all();
    // Rows of a Recover all still to go.
    qsizetype rows_to_recover() const { return recover_queue_.size() - recover_done_; }
    // Removes the copy for good.
    void discard(int row);

    QTableWidget* table = nullptr;
    QList<QPushButton*> recover_btns;
    QList<QPushButton*> discard_btns;
    QLabel* message = nullptr;
    QLabel* progress = nullptr;
    QPushButton* recover_all_btn = nullptr;
    QPushButton* close_btn = nullptr;

private:
    void handled(int row, const QString& state);
    void recover_next_batch();
    // Ends a Recover all under way; what it did not reach stays.
    void stop_recovering();

    WindowFace* window_;
    QList<tavri::RecoveryListing> listings_;
    // Rows not dealt with yet, and those of them that can be recovered.
    qsizetype open_left_ = 0;
    qsizetype recoverable_left_ = 0;
    // The rows of the Recover all under way, and how many of them are done.
    QList<int> recover_queue_;
    qsizetype recover_done_ = 0;
    QTimer* recover_timer_ = nullptr;
};
