#include "filetree.h"

#include "gitavailable.h"
#include "gittreedecoration.h"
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

// Where the desktop names no icon theme, Qt's theme is hicolor, the one every theme falls back to:
// it holds programs' own icons (and some of their file types), no folder and no plain file.
// Finding that out reads its 55 KB index, which cost a start about 9 ms for the tree's first row;
// the look-up ends with the style's own pictures, which are taken at once instead. File types are
// still looked up, when a listing first shows a file.
bool desktop_names_an_icon_theme()
{
    return QIcon::themeName() != QIcon::fallbackThemeName();
}

// The style's own folder and file pictures; null where this Qt keeps them elsewhere.
QIcon style_picture(QAbstractFileIconProvider::IconType type)
{
    const QString name = type == QAbstractFileIconProvider::Folder ? QStringLiteral("dirclosed") : QStringLiteral("file");
    QIcon icon;
    for (int size : {16, 32, 128}) {
        const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

QIcon stock_icon(QAbstractFileIconProvider::IconType type)
{
    if ((type == QAbstractFileIconProvider::Folder || type == QAbstractFileIconProvider::File)
        && !desktop_names_an_icon_theme()) {
        const QIcon picture = style_picture(type);
        if (!picture.isNull())
            return picture;
    }
    return stock_icons().icon(type);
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
