#pragma once
// The file tree: the file system through Qt's model, rooted at the open project's folder or at the
// model's top level, with its context menu. What the user asks of it leaves as signals.
#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QString>
#include <QTreeView>

class TreeViewMenu;
class GitTreeMarks;

// Icons and type names picked from a file's name alone. Qt's own provider also reads a file's
// first bytes, and a read of a file such as /proc/kmsg never returns, which stops the model's
// only gathering thread for good.
class NameIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeDatabase mime_types;
    // Each icon is looked up once: a look-up asks the icon theme, and a listing asks for an icon
    // per entry (the first listing of "/" took ~8 ms of a start).
    mutable QMutex icons_lock_;
    mutable QHash<int, QIcon> stock_;
    mutable QHash<QString, QIcon> themed_;
};

class FileTree : public QTreeView {
    Q_OBJECT

public:
    // The menu's dialogs are parented to the tree's window.
    explicit FileTree(QWidget* parent);

    // Roots the tree at `folder`, or at the model's top level when `folder` is empty.
    void root_at(const QString& folder);

    // All folders and files, hidden ones included; only names are shown.
    QFileSystemModel* files = nullptr;
    NameIconProvider icons;
    TreeViewMenu* menu = nullptr;
    // The Git state of each file of the project's repository, shown by the tree's delegate.
    GitTreeMarks* git_marks = nullptr;

protected:
    // When the current item goes, nothing becomes current or selected in its place: the view
    // would otherwise select a neighbour, and commands on the selection would take a file the
    // user never chose.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

Q_SIGNALS:
    // A double click, or New, asks for `path` to be opened (folders included: the opener decides).
    void open_requested(const QString& path);
    // Rename moved the entry at `old_path` to `new_path`.
    void file_renamed(const QString& old_path, const QString& new_path);
};
