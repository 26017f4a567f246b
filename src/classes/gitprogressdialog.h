#pragma once
// The modal dialog shown while a clone or a push runs on a worker thread: libgit2's transfer
// progress, and a Cancel button. It also answers the worker's requests for credentials.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <memory>

#include "gitops.h"

class GitProgressDialog : public QDialog {
    Q_OBJECT

public:
    using Work = std::function<tavri::GitResult(const tavri::RemoteCallbacks&)>;

    GitProgressDialog(const QString& title, QWidget* parent);

    // Runs `work` on a worker thread while the dialog is shown modally, and gives its result.
    // The worker gets plain values only; its progress and its result come back as queued calls.
    tavri::GitResult run(Work work);

    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancel_btn = nullptr;
    // Progress reports shown so far.
    int updates = 0;

    // Cancel, Escape and the close button ask the worker to stop; the dialog stays until it has.
    void reject() override;

private:
    void show_progress(const tavri::TransferProgress& progress);
    std::optional<tavri::Credentials> credentials_from_user(const QString& address, const QString& user);

    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    bool finished_ = false;
    tavri::GitResult result_;
};
