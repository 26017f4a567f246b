#include "conflictsdialog.h"

#include "gitconflicts.h"
#include "texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ConflictsDialog::ConflictsDialog(git_repository* repository, const QString& work_folder, QWidget* parent)
    : QDialog(parent), repository_(repository), root_(work_folder)
{
    const QString code = tavri::current_language();
    setWindowTitle(tavri::text("git_conflicts", code));
    auto* layout = new QVBoxLayout(this);
    note = new QLabel(this);
    layout->addWidget(note);
    list = new QListWidget(this);
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    open_btn = new QPushButton(tavri::text("open_btn", code), this);
    resolved_btn = new QPushButton(tavri::text("git_mark_resolved", code), this);
    abort_btn = new QPushButton(tavri::text("git_abort_merge", code), this);
    close_btn = new QPushButton(tavri::text("git_close", code), this);
    for (QPushButton* button : {open_btn, resolved_btn, abort_btn, close_btn}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    open_btn->setDefault(true);
    layout->addLayout(row);
    auto open = [this] {
        if (!selected_path().isEmpty())
            Q_EMIT open_requested({selected_path()});
    };
    connect(open_btn, &QPushButton::clicked, this, open);
    connect(list, &QListWidget::itemActivated, this, open);
    connect(resolved_btn, &QPushButton::clicked, this, [this] {
        if (selected_path().isEmpty())
            return;
        status = tavri::mark_resolved(repository_, selected_path()).message;
        refresh();
    });
    connect(abort_btn, &QPushButton::clicked, this, [this] {
        status = tavri::abort_merge(repository_).message;
        refresh();
        Q_EMIT changed();
    });
    connect(close_btn, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    resize(480, 320);
}

void ConflictsDialog::refresh()
{
    const int row = list->currentRow();
    list->clear();
    QString error;
    list->addItems(tavri::conflicted_files(repository_, &error));
    const bool merging = tavri::merge_in_progress(repository_);
    QString text = !error.isEmpty()       ? error
                   : list->count()        ? tavri::text("git_conflicts_note", tavri::current_language())
                   : merging              ? tavri::text("git_all_resolved", tavri::current_language())
                                          : QString();
    if (!status.isEmpty())
        text = status + QLatin1Char('\n') + text;
    note->setText(text);
    abort_btn->setEnabled(merging);
    list->setCurrentRow(qBound(0, row, list->count() - 1));
    list->setFocus();
}

QString ConflictsDialog::selected_path() const
{
    return list->currentItem() ? root_ + QLatin1Char('/') + list->currentItem()->text() : QString();
}
