#include "filetree.h"

#include "idewindow.h"
#include "treeview.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace {

// The platform's stock icons: these need no file.
const QFileIconProvider& stock_icons()
{
    static const QFileIconProvider provider;
    return provider;
}

}  // namespace

QIcon NameIconProvider::icon(IconType type) const
{
    return stock_icons().icon(type);
}

QIcon NameIconProvider::icon(const QFileInfo& info) const
{
    if (info.isDir())
        return icon(Folder);
    const QIcon themed = QIcon::fromTheme(mime_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).iconName());
    return themed.isNull() ? icon(File) : themed;
}

QString NameIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    return mime_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
}

FileTree::FileTree(IdeWindow* ide) : QTreeView(ide)
{
    files = new QFileSystemModel(this);
    files->setIconProvider(&icons);
    files->setRootPath(QString());
    files->setFilter(QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Files);
    setModel(files);
    setHeaderHidden(true);
    // Ctrl and Shift pick several files, for Commit and the tree's own commands.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int column : {1, 2, 3})
        setColumnHidden(column, true);
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT open_requested(files->filePath(index)); });
    menu = new TreeViewMenu(this, ide);
    connect(menu, &TreeViewMenu::open_requested, this, &FileTree::open_requested);
    connect(menu, &TreeViewMenu::file_renamed, this, &FileTree::file_renamed);
}

void FileTree::root_at(const QString& folder)
{
    if (folder.isEmpty())
        setRootIndex(files->index(files->rootPath()));
    else
        setRootIndex(files->index(QDir::cleanPath(folder)));
}

void FileTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The current item, or a folder above it, is among the rows that go.
    for (QModelIndex item = currentIndex(); item.isValid(); item = item.parent()) {
        if (item.parent() == parent && item.row() >= start && item.row() <= end) {
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            break;
        }
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}
