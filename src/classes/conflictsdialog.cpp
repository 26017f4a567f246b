/*
 * Lists the conflicted files and explains the state of the merge in a note above them. Each
 * refresh() reads both the files and the merge state from the repository again, so no copy is kept
 * that could go stale. Marking and aborting store their message in status_ first and refresh
 * after, because refresh() puts that message into the note. Opening is left to whoever receives
 * open_requested.
 */
#include "conflictsdialog.h"

#include "gitconflicts.h"
#include "texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

ConflictsDialog::ConflictsDialog(git_repository* repository, const QString& work_folder, QWidget* parent)
    : QDialog(parent), repository_(repository), root_(work_folder)
{
    const QString code = tavri::current_language();
    setWindowTitle(tavri::text("git_conflicts", code));
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    layout->addWidget(note_);
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    open_btn_ = new QPushButton(tavri::text("open_btn", code), this);
    resolved_btn_ = new QPushButton(tavri::text("git_mark_resolved", code), this);
    abort_btn_ = new QPushButton(tavri::text("git_abort_merge", code), this);
    close_btn_ = new QPushButton(tavri::text("git_close", code), this);
    for (QPushButton* button : {open_btn_, resolved_btn_, abort_btn_, close_btn_}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    open_btn_->setDefault(true);
    layout->addLayout(row);
    auto open = [this] {
        if (!selected_path().isEmpty())
            Q_EMIT open_requested({selected_path()});
    };
    connect(open_btn_, &QPushButton::clicked, this, open);
    connect(list_, &QListWidget::itemActivated, this, open);
    connect(resolved_btn_, &QPushButton::clicked, this, [this] {
        if (selected_path().isEmpty())
            return;
        status_ = tavri::mark_resolved(repository_, selected_path()).message;
        refresh();
    });
    connect(abort_btn_, &QPushButton::clicked, this, [this] {
        status_ = tavri::abort_merge(repository_).message;
        refresh();
        Q_EMIT changed();
    });
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    resize(480, 320);
}

void ConflictsDialog::refresh()
{
    // Read before the list is cleared, which resets it to -1. With row 2 of three current and one
    // file resolved, the clamp below gives row 1; on the first fill, -1 becomes 0.
    const int row = list_->currentRow();
    list_->clear();
    QString error;
    list_->addItems(tavri::conflicted_files(repository_, &error));
    const bool merging = tavri::merge_in_progress(repository_);
    // An error comes first, since the list is then no proof that nothing is in conflict; the "all
    // resolved" text needs both an empty list and an open merge.
    QString text = !error.isEmpty()       ? error
                   : list_->count()        ? tavri::text("git_conflicts_note", tavri::current_language())
                   : merging              ? tavri::text("git_all_resolved", tavri::current_language())
                                          : QString();
    if (!status_.isEmpty())
        text = status_ + QLatin1Char('\n') + text;
    note_->setText(text);
    // Follows the merge and not the list: with every file resolved but the merge still open, it
    // can still be aborted.
    abort_btn_->setEnabled(merging);
    // The row that was current, or the last one when fewer are left; none when none is.
    if (list_->count() > 0)
        list_->setCurrentRow(std::clamp(row, 0, list_->count() - 1));
    list_->setFocus();
}

// Rows hold paths relative to the work folder, so the root is put in front; an empty result means
// no row is current, which the button handlers check for.
QString ConflictsDialog::selected_path() const
{
    return list_->currentItem() ? root_ + QLatin1Char('/') + list_->currentItem()->text() : QString();
}
