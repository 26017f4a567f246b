#pragma once
// The file tree's Git marks: each file's state in the open project's repository and the folders
// holding changes, worked out on a worker thread a moment after a save, a change on disk or a
// change of the repository itself (a commit, a checkout, the index), and drawn by a delegate as
// the name's colour and a letter (ignored entries faded).
#include "gittreemarks.h"

#include <QObject>
#include <QStyledItemDelegate>

class QFileSystemModel;
class QFileSystemWatcher;
class QTimer;

class GitTreeMarks : public QObject {
    Q_OBJECT

public:
    GitTreeMarks(QFileSystemModel* model, QObject* parent);

    // The pause after the last change before the states are read again.
    static constexpr int DELAY_MS = 300;

    // Follows the repository whose working folder holds `folder` (none for an empty one, or one
    // outside any repository).
    void set_folder(const QString& folder);
    // Reads the states again a moment from now; calls within the pause make one reading.
    void refresh();
    const tavri::TreeMarkMap& marks() const { return marks_; }
    tavri::TreeMark mark_of(const QString& path) const { return marks_.mark_of(path); }

Q_SIGNALS:
    // New marks are in (the tree is repainted).
    void marks_changed();
    // The repository's own files changed: what its last commit holds may differ now.
    void repository_changed();

private:
    void read_states();
    void take(quint64 generation, tavri::TreeMarkMap marks, const QString& git_folder);
    void watch(const QString& git_folder);
    void repository_touched();
    bool concerns(const QString& path) const;

    QFileSystemModel* model_;
    QString folder_;
    QTimer* timer_;
    QFileSystemWatcher* watch_ = nullptr;
    QString watched_git_folder_;
    tavri::TreeMarkMap marks_;
    quint64 generation_ = 0;
    bool reading_ = false;
    bool read_again_ = false;
    bool repository_touched_ = false;
};

class GitTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    GitTreeDelegate(GitTreeMarks* marks, QFileSystemModel* model, QObject* parent);

    // The colour of a name with `mark`; invalid for none (and Ignored, which is faded instead).
    static QColor colour_of(tavri::TreeMark mark);
    // The style the item at `index` is drawn with (its text colour shows the mark).
    QStyleOptionViewItem style_of(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GitTreeMarks* marks_;
    QFileSystemModel* model_;
};
