#include "recoverydialog.h"

#include "defaults.h"
#include "editortab.h"
#include "fileops.h"
#include "linepieces.h"
#include "settings.h"
#include "tabwidget.h"
#include "windowface.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum Column { FILE_COLUMN, TIME_COLUMN, STATE_COLUMN, RECOVER_COLUMN, DISCARD_COLUMN };

// Recover all takes up to this many rows at once; more go in batches of about BATCH_MS, as
// opening many files does.
constexpr qsizetype RECOVER_AT_ONCE = 20;
constexpr qint64 BATCH_MS = 40;

QString state_text(const tavri::RecoveryListing& listing)
{
    if (!listing.note.isEmpty())
        return listing.note;
    if (!listing.entry)
        return QStringLiteral("Damaged: %1").arg(listing.error);
    switch (tavri::disk_state(*listing.entry)) {
    case tavri::DiskState::Unchanged:
        return QStringLiteral("File unchanged since");
    case tavri::DiskState::Changed:
        return QStringLiteral("File changed on disk since");
    case tavri::DiskState::Gone:
        return QStringLiteral("File deleted since");
    case tavri::DiskState::FolderGone:
        return QStringLiteral("The file's folder is gone");
    }
    return {};
}

}  // namespace

RecoveryDialog::RecoveryDialog(WindowFace* window, QList<tavri::RecoveryListing> listings)
    : QDialog(window->widget()), window_(window), listings_(std::move(listings))
{
    setWindowTitle(QStringLiteral("Recover unsaved text - Tavri"));
    auto layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tavri did not end normally last time. This unsaved text can be recovered:"), this));

    table = new QTableWidget(int(listings_.size()), 5, this);
    table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Time"), QStringLiteral("On disk"),
                                      QString(), QString()});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->hide();
    for (int row = 0; row < listings_.size(); ++row) {
        const tavri::RecoveryListing& listing = listings_[row];
        const QString file = listing.entry ? listing.entry->file : listing.entry_path;
        auto file_item = new QTableWidgetItem(file);
        if (listing.entry)
            file_item->setToolTip(QStringLiteral("%1\nEncoding: %2").arg(file, listing.entry->encoding));
        table->setItem(row, FILE_COLUMN, file_item);
        table->setItem(row, TIME_COLUMN, new QTableWidgetItem(
            listing.entry ? listing.entry->time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()));
        auto state = new QTableWidgetItem(state_text(listing));
        state->setToolTip(state->text());
        table->setItem(row, STATE_COLUMN, state);

        auto recover_btn = new QPushButton(QStringLiteral("Recover"), table);
        // Nothing to open: a damaged copy, or a file whose folder is gone (Tavri makes no folders here).
        recover_btn->setEnabled(listing.entry && tavri::disk_state(*listing.entry) != tavri::DiskState::FolderGone);
        connect(recover_btn, &QPushButton::clicked, this, [this, row] { recover(row); });
        table->setCellWidget(row, RECOVER_COLUMN, recover_btn);
        recover_btns.append(recover_btn);

        auto discard_btn = new QPushButton(QStringLiteral("Discard"), table);
        connect(discard_btn, &QPushButton::clicked, this, [this, row] { discard(row); });
        table->setCellWidget(row, DISCARD_COLUMN, discard_btn);
        discard_btns.append(discard_btn);
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(table);

    message = new QLabel(this);
    message->setWordWrap(true);
    message->hide();
    layout->addWidget(message);
    progress = new QLabel(this);
    progress->hide();
    layout->addWidget(progress);
    // Closed while Recover all goes on: the rows not reached yet stay for the next start.
    connect(this, &QDialog::finished, this, &RecoveryDialog::stop_recovering);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    // The default button, so Enter recovers everything.
    recover_all_btn = new QPushButton(QStringLiteral("Recover all"), this);
    recover_all_btn->setDefault(true);
    open_left_ = discard_btns.size();
    recoverable_left_ = std::count_if(recover_btns.begin(), recover_btns.end(),
                                      [](const QPushButton* button) { return button->isEnabled(); });
    recover_all_btn->setEnabled(recoverable_left_ > 0);
    connect(recover_all_btn, &QPushButton::clicked, this, &RecoveryDialog::recover_all);
    buttons->addWidget(recover_all_btn);
    close_btn = new QPushButton(QStringLiteral("Close"), this);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);
    // Tall enough for every row, but never taller than the screen: the table scrolls.
    const int available = screen() ? screen()->availableGeometry().height() * 4 / 5 : 600;
    resize(760, std::min(120 + 32 * int(listings_.size()), available));
}

void RecoveryDialog::offer(WindowFace* window)
{
    const QString folder = tavri::recovery_folder(tavri::CONFIG_PATH());
    // Saves cut short by the end of the last run become recovery copies first.
    const QList<tavri::SettledSave> settled = tavri::settle_interrupted_saves(
        folder, tavri::read_text(*tavri::open_group(QStringLiteral("Settings")), QStringLiteral("Encoding")));
    QList<tavri::RecoveryListing> listings = tavri::list_recovery_entries(folder);
    QStringList problems;
    for (const tavri::SettledSave& save : settled) {
        bool listed = false;
        for (tavri::RecoveryListing& listing : listings) {
            if (listing.entry && listing.entry->file == save.file) {
                listing.note = save.note;
                listed = true;
            }
        }
        if (!listed)
            problems.append(save.note);
    }
    if (listings.isEmpty() && problems.isEmpty())
        return;
    RecoveryDialog dialog(window, std::move(listings));
    if (!problems.isEmpty()) {
        dialog.message->setText(problems.join(QLatin1Char('\n')));
        dialog.message->show();
    }
    dialog.exec();
}

void RecoveryDialog::recover(int row)
{
    if (row < 0 || row >= listings_.size() || !listings_[row].entry)
        return;
    const tavri::RecoveryEntry& entry = *listings_[row].entry;
    auto fail = [this](const QString& reason) {
        message->setText(reason);
        message->show();
    };
    QString error;
    // A file deleted since comes back empty, as New makes one, so the tab has a file to belong to.
    if (!QFileInfo::exists(entry.file) && !tavri::write_file_atomically(entry.file, QByteArray(), &error))
        return fail(QStringLiteral("Cannot recover \"%1\": %2").arg(entry.file, error));
    window_->add_tab(entry.file);
    // add_tab makes the file's tab current; looking through every tab would make Recover all
    // grow with the square of the count.
    EditorTab* tab = window_->current_editor();
    if (tab && tab->file != entry.file)
        tab = nullptr;
    if (!tab || (!tab->is_loading() && tab->isReadOnly()))
        return fail(QStringLiteral("Cannot recover \"%1\": the file cannot be opened as a text tab").arg(entry.file));
    // Written only by the user's own Save, never by autosave before they have looked at it.
    tab->hold_autosave_until_saved();
    // The copy goes on under the name the tab's file gives it, which the tab replaces and removes;
    // under another name (renamed, linked) it would be offered again at every start.
    const QString folder = tavri::recovery_folder(tavri::CONFIG_PATH());
    if (listings_[row].entry_path != tavri::recovery_entry_path(folder, tab->file)) {
        tavri::RecoveryEntry moved = entry;
        moved.file = tab->file;
        if (!tavri::write_recovery_entry(folder, moved, &error) || !tavri::remove_recovery_file(listings_[row].entry_path, &error))
            fail(error);
    }
    // A large file is still coming in: the recovered text replaces it once it is all there.
    tab->when_loaded([tab, text = entry.text] {
        if (tab->is_undecodable() || !tab->load_error.isEmpty())
            return;
        // One edit step, so Undo brings back the text on disk.
        QTextCursor cursor(tab->document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        tavri::insert_lines(cursor, text);
        cursor.endEditBlock();
    });
    handled(row, QStringLiteral("Recovered"));
}

void RecoveryDialog::recover_all()
{
    if (rows_to_recover() > 0)
        return;
    recover_queue_.clear();
    recover_done_ = 0;
    for (int row = 0; row < listings_.size(); ++row)
        if (recover_btns[row]->isEnabled())
            recover_queue_.append(row);
    if (recover_queue_.size() <= RECOVER_AT_ONCE) {
        recover_done_ = recover_queue_.size();
        for (int row : std::as_const(recover_queue_))
            recover(row);
        return;
    }
    recover_all_btn->setEnabled(false);
    // The tab bar is laid out once at the end, not at every batch.
    if (auto tabs = window_->widget()->findChild<TabWidget*>())
        tabs->hold_layout();
    if (!recover_timer_) {
        recover_timer_ = new QTimer(this);
        recover_timer_->setInterval(0);
        connect(recover_timer_, &QTimer::timeout, this, &RecoveryDialog::recover_next_batch);
    }
    progress->setText(QStringLiteral("Recovering: 0 of %1").arg(recover_queue_.size()));
    progress->show();
    recover_timer_->start();
}

void RecoveryDialog::recover_next_batch()
{
    QElapsedTimer clock;
    clock.start();
    while (rows_to_recover() > 0 && clock.elapsed() < BATCH_MS) {
        const int row = recover_queue_[recover_done_++];
        // The user may have dealt with the row by hand meanwhile.
        if (recover_btns[row]->isEnabled())
            recover(row);
    }
    if (rows_to_recover() > 0) {
        progress->setText(QStringLiteral("Recovering: %1 of %2").arg(recover_done_).arg(recover_queue_.size()));
        return;
    }
    stop_recovering();
    recover_all_btn->setEnabled(recoverable_left_ > 0);
}

void RecoveryDialog::stop_recovering()
{
    if (recover_timer_ && recover_timer_->isActive()) {
        recover_timer_->stop();
        if (auto tabs = window_->widget()->findChild<TabWidget*>())
            tabs->release_layout();
    }
    recover_queue_.clear();
    recover_done_ = 0;
    progress->hide();
}

void RecoveryDialog::discard(int row)
{
    if (row < 0 || row >= listings_.size())
        return;
    QString error;
    if (!tavri::remove_recovery_file(listings_[row].entry_path, &error)) {
        message->setText(error);
        message->show();
        return;
    }
    handled(row, QStringLiteral("Discarded"));
}

void RecoveryDialog::handled(int row, const QString& state)
{
    // Counted, not searched: Recover all over many rows stays linear.
    recoverable_left_ -= recover_btns[row]->isEnabled() ? 1 : 0;
    open_left_ -= discard_btns[row]->isEnabled() ? 1 : 0;
    recover_btns[row]->setEnabled(false);
    discard_btns[row]->setEnabled(false);
    table->item(row, STATE_COLUMN)->setText(state);
    // Once every copy is dealt with there is nothing left to show.
    const bool all_done = open_left_ == 0;
    recover_all_btn->setEnabled(recoverable_left_ > 0 && rows_to_recover() == 0);
    if (all_done && isVisible())
        accept();
}
