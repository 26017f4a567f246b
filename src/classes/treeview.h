#pragma once
// The file tree's context menu with New, Copy, Paste, Delete, Rename and Open in explorer acting
// on the tree's selection.
#include "contextmenu.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <memory>
#include <optional>

class TreeViewMenu : public ContextMenu {
    Q_OBJECT

public:
    // Becomes the context-menu handler of `tree`, whose child it is.
    explicit TreeViewMenu(QTreeView* tree);

    void relabel() override;

    void new_file();
    void copy_file();
    void paste_file();
    void delete_file();
    void rename_file();
    void open_in_explorer();

    // The paths of the selected items, in the selection's own order.
    QStringList selected_paths() const;
    // The first selected item's path, or the tree's root when nothing is selected; nothing
    // when there is neither.
    std::optional<QString> target_folder() const;

    QTreeView* p = nullptr;
    QAction* new_btn = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* delete_btn = nullptr;
    QAction* rename_btn = nullptr;
    QAction* open_in_btn = nullptr;
    // After the six file entries: the diff of the selection against the last commit.
    QAction* show_changes_btn = nullptr;

Q_SIGNALS:
    // New made (or found) the file at `path`; it is to be opened.
    void open_requested(const QString& path);
    // Rename moved the entry at `old_path` to `new_path`.
    void file_renamed(const QString& old_path, const QString& new_path);
    // Show changes for `paths`: the selection, or the tree's root when nothing is selected.
    void show_changes_requested(const QStringList& paths);

private:
    // The one message for every failed New, Paste and Delete.
    void show_failure();
};
