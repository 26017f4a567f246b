/*
 * Builds a file tree's context menu and carries out its entries on the tree's selection. The
 * actions ask selected_paths() or target_folder() for paths, then pass them to the tavri file
 * helpers, the clipboard or the desktop. Copy and Show changes take the whole selection, while
 * Delete, Rename and Open in explorer use its first path. Results that concern the rest of the
 * program leave as signals, so the menu opens no tabs itself.
 */
#include "treeview.h"
#include "paths.h"

#include "labels.h"
#include "fileops.h"
#include "inputdialog.h"
#include "settings.h"
#include "texts.h"
#include "warning.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>
#include <QUrl>

namespace {

// Hands `path` to the desktop's own handler as one argument, with no command interpreter between.
void desktop_open(const QString& path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    // fromLocalFile keeps characters such as '#' or '%' in a file name as part of the path; parsed
    // as URL text they would change its meaning.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#else
    Q_UNUSED(path);
#endif
}

}  // namespace

TreeViewMenu::TreeViewMenu(QTreeView* tree) : ContextMenu(tree), p(tree)
{
    // Ties one new action to one member function, so triggering the entry runs the same code as
    // calling that method directly.
    auto entry = [this](QKeySequence shortcut, void (TreeViewMenu::*operation)()) {
        QAction* action = tavri::add_menu_item(this, shortcut);
        connect(action, &QAction::triggered, this, operation);
        return action;
    };
    new_btn = entry(QKeySequence::New, &TreeViewMenu::new_file);
    copy = entry(QKeySequence::Copy, &TreeViewMenu::copy_file);
    paste = entry(QKeySequence::Paste, &TreeViewMenu::paste_file);
    delete_btn = entry(QKeySequence::Delete, &TreeViewMenu::delete_file);
    rename_btn = entry(QKeySequence(), &TreeViewMenu::rename_file);
    open_in_btn = entry(QKeySequence(), &TreeViewMenu::open_in_explorer);
    addSeparator();
    show_changes_btn = tavri::add_menu_item(this, QKeySequence());
    // With nothing selected, target_folder() can only give the tree's root, so the fallback asks
    // for the changes of the whole tree. Without a root either, no signal is sent.
    connect(show_changes_btn, &QAction::triggered, this, [this] {
        QStringList paths = selected_paths();
        if (paths.isEmpty())
            if (const std::optional<QString> root = target_folder())
                paths.append(*root);
        if (!paths.isEmpty())
            Q_EMIT show_changes_requested(paths);
    });
    // The tree emits customContextMenuRequested only under this policy. For a scroll area the
    // position is in viewport coordinates, hence the mapping through viewport() and not through
    // the tree itself.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { context_menu(p->viewport()->mapToGlobal(position)); });
}

void TreeViewMenu::relabel()
{
    tavri::label_actions(language(),
                         {{new_btn, "new_btn"}, {copy, "copy"}, {paste, "paste"}, {delete_btn, "delete_btn"},
                          {rename_btn, "rename_btn"}, {open_in_btn, "open_in_btn"},
                          {show_changes_btn, "show_changes_btn"}});
}

// Gives an empty list when the tree has no selection model or its model is not a QFileSystemModel,
// so callers need only test for emptiness.
QStringList TreeViewMenu::selected_paths() const
{
    QStringList paths;
    const auto* model = qobject_cast<const QFileSystemModel*>(p->model());
    if (!model || !p->selectionModel())
        return paths;
    // One item per selected row, whichever of its columns are selected.
    for (const QModelIndex& index : p->selectionModel()->selectedIndexes()) {
        // Selecting a row with four columns yields four indexes; moving each to column 0 gives the
        // same path four times, and the contains() test keeps the first.
        const QString path = model->filePath(index.siblingAtColumn(0));
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

// Despite the name, the result can be a file, since a selected path is returned as it is.
// new_file() turns a file into its folder, and paste_file() stops unless it is a directory.
std::optional<QString> TreeViewMenu::target_folder() const
{
    const QStringList selected = selected_paths();
    if (!selected.isEmpty())
        return selected.first();
    const auto* model = qobject_cast<const QFileSystemModel*>(p->model());
    const QModelIndex root = p->rootIndex();
    if (!model || !root.isValid())
        return std::nullopt;
    return model->filePath(root);
}

void TreeViewMenu::show_failure()
{
    // wait() blocks until the box is closed, so the temporary lives as long as it is shown.
    WarningMessageBox(p->window(), TextKey{"warning_text"}, TextKey{"permission_denied"}, WarningMessageBox::INFO).wait();
}

void TreeViewMenu::new_file()
{
    const std::optional<QString> target = target_folder();
    if (!target)
        return;
    const QString title = tavri::tr_key("new_btn");
    InputDialog dialog(title, title, p->window());
    dialog.exec();
    const QString text = dialog.text_value();
    if (text.isEmpty())
        return;
    // With /a/b.txt selected the new entry goes into /a; with the folder /a selected it goes into
    // /a itself.
    const QString folder = QFileInfo(*target).isFile() ? tavri::folder_of(*target) : *target;
    const tavri::NewEntryResult result = tavri::create_new_entry(folder, text);
    if (!result.ok) {
        show_failure();
        return;
    }
    // A successful result may carry no file path; then there is nothing to open.
    if (!result.file.isEmpty())
        Q_EMIT open_requested(result.file);
}

void TreeViewMenu::copy_file()
{
    QList<QUrl> urls;
    for (const QString& path : selected_paths())
        urls.append(QUrl::fromLocalFile(path));
    auto data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of the QMimeData, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void TreeViewMenu::paste_file()
{
    const std::optional<QString> target = target_folder();
    if (!target || !QFileInfo(*target).isDir())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList paths;
    // Only local files can be pasted; a web link among the URLs is dropped.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (!tavri::paste_into(paths, *target))
        show_failure();
}

void TreeViewMenu::delete_file()
{
    const QStringList selected = selected_paths();
    if (selected.isEmpty())
        return;
    if (!tavri::trash_or_remove(selected.first()))
        show_failure();
}

void TreeViewMenu::rename_file()
{
    const QStringList selected = selected_paths();
    if (selected.isEmpty())
        return;
    const QString old_path = selected.first();
    const QString old_name = tavri::file_name_of(old_path);
    const QString title = tavri::tr_key("rename_btn");
    InputDialog dialog(title, title, p->window());
    dialog.le->setText(old_name);
    dialog.exec();
    const QString new_name = dialog.text_value();
    // An empty or unchanged name ends the action before the disk is touched.
    if (new_name.isEmpty() || new_name == old_name)
        return;
    QString new_path;
    // Listeners get both paths, so whatever still refers to the old one can be matched and moved
    // to the new.
    if (tavri::rename_entry(old_path, new_name, &new_path))
        Q_EMIT file_renamed(old_path, new_path);
}

void TreeViewMenu::open_in_explorer()
{
    const QStringList selected = selected_paths();
    if (selected.isEmpty())
        return;
    const QString path = selected.first();
    // A selected file opens the folder that holds it and is never itself handed to the desktop,
    // which would launch or edit it.
    desktop_open(QFileInfo(path).isFile() ? tavri::folder_of(path) : path);
}
