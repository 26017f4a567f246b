/*
 * Runs one blocking piece of Git work on its own thread while the GUI thread stays in the dialog's
 * event loop. Progress is posted without waiting, a request for credentials blocks the worker
 * until it is answered, and the outcome is posted last, which sets `finished_` and ends the loop.
 * Cancelling travels the other way, through a shared atomic flag that the work has to poll.
 */
#include "gitprogressdialog.h"

#include "gitcredentialsdialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QVBoxLayout>
#include <thread>

GitProgressDialog::GitProgressDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(400);
    auto layout = new QVBoxLayout(this);
    label = new QLabel(QStringLiteral("Connecting"), this);
    bar = new QProgressBar(this);
    // Counts in thousandths to match `progress_permille`: a value of 500 fills half the bar.
    bar->setRange(0, 1000);
    bar->setValue(0);
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_btn, &QPushButton::clicked, this, &GitProgressDialog::reject);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel_btn, 0, Qt::AlignRight);
}

// While the work runs this only raises the flag, so the loop in `run` goes on serving the worker's
// calls. The dialog then closes through `accept` when the outcome arrives, and the outcome itself
// tells how the work ended.
void GitProgressDialog::reject()
{
    if (finished_) {
        QDialog::reject();
        return;
    }
    cancel_->store(true);
    label->setText(QStringLiteral("Cancelling"));
    cancel_btn->setEnabled(false);
}

void GitProgressDialog::show_progress(const tavri::TransferProgress& progress)
{
    // Reports queued before the cancel can still arrive after it; dropping them keeps the
    // "Cancelling" text in place.
    if (cancel_->load())
        return;
    ++updates;
    label->setText(tavri::progress_text(progress));
    bar->setValue(tavri::progress_permille(progress));
}

std::optional<tavri::Credentials> GitProgressDialog::credentials_from_user(const QString& address, const QString& user)
{
    // Answers at once after a cancel, which releases the waiting worker without opening another
    // dialog.
    if (cancel_->load())
        return std::nullopt;
    return GitCredentialsDialog::ask(this, address, user);
}

tavri::GitResult GitProgressDialog::run(Work work)
{
    std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    tavri::RemoteCallbacks callbacks;
    // The dialog outlives the worker (it is joined below), so queued calls may name it.
    callbacks.cancelled = [cancel] { return cancel->load(); };
    callbacks.progress = [this](const tavri::TransferProgress& progress) {
        QMetaObject::invokeMethod(this, [this, progress] { show_progress(progress); }, Qt::QueuedConnection);
    };
    callbacks.ask_credentials = [this](const QString& address, const QString& user) {
        std::optional<tavri::Credentials> answer;
        // The worker waits here while the dialog asks on the GUI thread.
        QMetaObject::invokeMethod(
            this, [this, &answer, address, user] { answer = credentials_from_user(address, user); },
            Qt::BlockingQueuedConnection);
        return answer;
    };

    finished_ = false;
    std::thread worker([this, work = std::move(work), callbacks] {
        tavri::GitResult outcome = work(callbacks);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // Both members are written and read on the GUI thread, so they need no lock.
                finished_ = true;
                result_ = outcome;
                accept();
            },
            Qt::QueuedConnection);
    });
    exec();
    // The dialog's loop can also end because the application is quitting: stop the worker and
    // keep serving its queued calls until it has reported.
    if (!finished_) {
        cancel_->store(true);
        // Joining straight away could deadlock: the worker may be blocked in a credentials request
        // that only this thread can serve.
        while (!finished_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
    }
    worker.join();
    return result_;
}
