#include "filetree.h"

#include "gitavailable.h"
#include "gittreedecoration.h"
#include "stylepicture.h"
#include "treeview.h"

#include <QFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

namespace {

// The platform's stock icons: these need no file.
const QFileIconProvider& stock_icons()
{
    static const QFileIconProvider provider;
    return provider;
}

// Folders and plain files skip the icon theme's look-up where the desktop names none
// (stylepicture.h): it cost a start about 9 ms for the tree's first row. File types are still
// looked up, when a listing first shows a file.
QIcon stock_icon(QAbstractFileIconProvider::IconType type)
{
    QIcon picture;
    if (type == QAbstractFileIconProvider::Folder)
        picture = tavri::style_picture(QStyle::SP_DirIcon);
    else if (type == QAbstractFileIconProvider::File)
        picture = tavri::style_picture(QStyle::SP_FileIcon);
    return picture.isNull() ? stock_icons().icon(type) : picture;
}

}  // namespace

QIcon NameIconProvider::icon(IconType type) const
{
    QMutexLocker locked(&icons_lock_);
    auto found = stock_.constFind(type);
    if (found == stock_.cend())
        found = stock_.insert(type, stock_icon(type));
    return *found;
}

QIcon NameIconProvider::icon(const QFileInfo& info) const
{
    if (info.isDir())
        return icon(Folder);
    const QString name = mime_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).iconName();
    QIcon themed;
    {
        QMutexLocker locked(&icons_lock_);
        auto found = themed_.constFind(name);
        if (found == themed_.cend())
            found = themed_.insert(name, QIcon::fromTheme(name));
        themed = *found;
    }
    return themed.isNull() ? icon(File) : themed;
}

QString NameIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    return mime_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
}

FileTree::FileTree(QWidget* parent) : QTreeView(parent)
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
    // Every row is one line of a name beside a small icon. Told so, the view places a row without
    // measuring every row above it, which selecting the file of each new tab would do.
    setUniformRowHeights(true);
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT open_requested(files->filePath(index)); });
    git_marks = new GitTreeMarks(files, this);
    setItemDelegate(new GitTreeDelegate(git_marks, files, this));
    connect(git_marks, &GitTreeMarks::marks_changed, viewport(), qOverload<>(&QWidget::update));
    menu = new TreeViewMenu(this);
    connect(menu, &TreeViewMenu::open_requested, this, &FileTree::open_requested);
    connect(menu, &TreeViewMenu::file_renamed, this, &FileTree::file_renamed);
}

void FileTree::root_at(const QString& folder)
{
    if (folder.isEmpty())
        setRootIndex(files->index(files->rootPath()));
    else
        setRootIndex(files->index(QDir::cleanPath(folder)));
    // A project's tree shows its repository's states.
    git_marks->set_folder(!folder.isEmpty() && GIT_INSTALLED ? QDir::cleanPath(folder) : QString());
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
