#pragma once
// The commit dialog: the files that the commit takes (the tree's selection and what is staged),
// each with its state and a check box, and the message with the last ones used. Escape cancels.
#include "gitstatus.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QListWidget>
#include <QStringList>

class CommitDialog : public QDialog {
    Q_OBJECT

public:
    struct Entry {
        tavri::GitFileState state;
        bool checked = true;
    };
    CommitDialog(const QList<Entry>& entries, const QStringList& recent_messages, QWidget* parent);

    // The relative paths that are checked, in the list's order.
    QStringList checked_paths() const;
    // The relative paths of staged files that were unchecked: they leave the index.
    QStringList unchecked_staged() const;
    QString message() const;

    QListWidget* files() const { return files_; }
    QComboBox* message_box() const { return message_box_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Stored messages, the newest first, at most `limit`, no repeats.
    static QStringList remembered(const QString& message, QStringList recent, int limit = 10);

private:
    QList<Entry> entries_;
    QListWidget* files_ = nullptr;
    QComboBox* message_box_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
