#pragma once
// The file tree: the main window's file-system model and tree view, and the tree's context menu
// with New, Copy, Paste, Delete, Rename and Open in explorer acting on the tree's selection.
#include "contextmenu.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <memory>
#include <optional>

class IdeWindow;

// Creates the window's `model`, `tree` and `tree_menu`; a double click opens the item with add_tab.
void build_file_tree(IdeWindow& ide);
// Roots the tree at `folder`, or at the model's top level when `folder` is empty.
void root_file_tree(IdeWindow& ide, const QString& folder);

class TreeViewMenu : public ContextMenu {
    Q_OBJECT

public:
    // Becomes the context-menu handler of `tree`, whose child it is.
    TreeViewMenu(QTreeView* tree, IdeWindow* ide);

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
    IdeWindow* ide = nullptr;
    QAction* new_btn = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* delete_btn = nullptr;
    QAction* rename_btn = nullptr;
    QAction* open_in_btn = nullptr;

private:
    // The one message for every failed New, Paste and Delete.
    void show_failure();
    void rename_open_tabs(const QString& old_path, const QString& new_path);
};
