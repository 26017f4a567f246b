/*
 * Shows one checkable row per entry above an editable message box, and lets the caller read the
 * choices back. Rows are added in the order of entries_ and not moved afterwards, so row i belongs
 * to entries_[i]; both path lists rely on this, and sorting the widget would break them. Nothing
 * is committed or unstaged here.
 */
#include "commitdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CommitDialog::CommitDialog(const QList<Entry>& entries, const QStringList& recent_messages, QWidget* parent)
    : QDialog(parent), entries_(entries)
{
    setWindowTitle(QStringLiteral("Commit"));
    auto* layout = new QVBoxLayout(this);
    files_ = new QListWidget(this);
    for (const Entry& entry : entries_) {
        QString label = entry.state.path + QStringLiteral("  (") + tavri::git_state_name(entry.state.state);
        // A file whose state is Staged already says so in its label; the suffix is for one that is
        // staged and also in another state.
        if (entry.state.staged && entry.state.state != tavri::GitState::Staged)
            label += QStringLiteral(", staged");
        label += QLatin1Char(')');
        auto* item = new QListWidgetItem(label, files_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(files_);
    auto* label = new QLabel(QStringLiteral("Commit description"), this);
    layout->addWidget(label);
    message_box_ = new QComboBox(this);
    message_box_->setEditable(true);
    // Otherwise Enter in the box would add the typed text to the list of messages.
    message_box_->setInsertPolicy(QComboBox::NoInsert);
    message_box_->addItems(recent_messages);
    // Adding items to an empty box makes the first one current, so the index and text are cleared
    // to start without a message.
    message_box_->setCurrentIndex(-1);
    message_box_->setEditText(QString());
    label->setBuddy(message_box_);
    layout->addWidget(message_box_);
    buttons_ = new QDialogButtonBox(this);
    QPushButton* commit = buttons_->addButton(QStringLiteral("Commit"), QDialogButtonBox::AcceptRole);
    buttons_->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    commit->setDefault(true);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A commit without a message is not made: the button waits for one.
    auto update = [this, commit] { commit->setEnabled(!message().isEmpty()); };
    connect(message_box_, &QComboBox::editTextChanged, this, update);
    // No text change has been signalled since the connection, so the button's first state is set
    // by hand.
    update();
    message_box_->setFocus();
    resize(520, 360);
}

QStringList CommitDialog::checked_paths() const
{
    QStringList paths;
    for (int i = 0; i < files_->count(); ++i)
        if (files_->item(i)->checkState() == Qt::Checked)
            paths.append(entries_.at(i).state.path);
    return paths;
}

// With a checked, b unchecked but staged, and c unchecked and not staged, checked_paths() gives a
// and this gives b; c is in neither.
QStringList CommitDialog::unchecked_staged() const
{
    QStringList paths;
    for (int i = 0; i < files_->count(); ++i)
        if (files_->item(i)->checkState() != Qt::Checked && entries_.at(i).state.staged)
            paths.append(entries_.at(i).state.path);
    return paths;
}

QString CommitDialog::message() const { return message_box_->currentText().trimmed(); }

QStringList CommitDialog::remembered(const QString& message, QStringList recent, int limit)
{
    // Removing before prepending moves a repeated message to the front: with a limit of 3, "b" on
    // [a, b, c] gives [b, a, c], and "d" gives [d, a, b].
    recent.removeAll(message);
    recent.prepend(message);
    return recent.mid(0, limit);
}
