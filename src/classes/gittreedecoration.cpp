/*
 * Reads the Git state of a project folder on a pool thread and paints it into a file tree. Changes
 * in the file model or in the Git folder restart a short timer; when it fires, the marks are
 * computed and a queued call hands them to `take`, which stores them, renews the watch and
 * signals. The delegate only looks marks up, for the text colour and for the letter at the right.
 * Marks, flags and the generation counter are touched on the GUI thread alone, so they need no
 * lock.
 */
#include "gittreedecoration.h"
#include "paths.h"

#include "gitcolors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

GitTreeMarks::GitTreeMarks(QFileSystemModel* model, QObject* parent) : QObject(parent), model_(model)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &GitTreeMarks::read_states);
    // Files made, removed, renamed or rewritten under the project, by Tavri or another program.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
        if (concerns(model_->filePath(from)))
            refresh();
    });
    const auto rows_changed = [this](const QModelIndex& parent) {
        if (concerns(model_->filePath(parent)))
            refresh();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, rows_changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, rows_changed);
    connect(model_, &QFileSystemModel::fileRenamed, this, [this](const QString& folder) {
        if (concerns(folder))
            refresh();
    });
}

// The slash keeps siblings with a longer name out: for "/a/proj", "/a/proj/x" counts but
// "/a/project" does not. Without a folder nothing counts.
bool GitTreeMarks::concerns(const QString& path) const
{
    return !folder_.isEmpty() && (path == folder_ || path.startsWith(folder_ + u'/'));
}

// Drops a trailing slash, so "/a/proj/" becomes "/a/proj" and the comparisons in `concerns` hold.
// Raising the generation makes the answer of a reading still under way outdated, so marks of the
// old folder can't land in the new one.
void GitTreeMarks::set_folder(const QString& folder)
{
    folder_ = folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder;
    ++generation_;
    timer_->stop();
    if (folder_.isEmpty()) {
        marks_ = {};
        watch(QString());
        Q_EMIT marks_changed();
        return;
    }
    read_states();
}

// Each call restarts the timer, so a burst of changes ends in one reading, `DELAY_MS` after the
// last of them.
void GitTreeMarks::refresh()
{
    if (!folder_.isEmpty())
        timer_->start();
}

void GitTreeMarks::read_states()
{
    timer_->stop();
    if (folder_.isEmpty())
        return;
    // One reading at a time: changes made meanwhile ask for one more when it ends.
    if (reading_) {
        read_again_ = true;
        return;
    }
    reading_ = true;
    // The worker gets copies of the generation and the folder, since the members may change while
    // it reads. `self` is tested back on the GUI thread, and the call is posted to `qApp` because
    // this object may be gone by then.
    const quint64 generation = generation_;
    QPointer<GitTreeMarks> self(this);
    QThreadPool::globalInstance()->start([self, generation, folder = folder_] {
        QString git_folder;
        tavri::TreeMarkMap marks = tavri::tree_marks_of(folder, &git_folder);
        QMetaObject::invokeMethod(qApp, [self, generation, marks = std::move(marks), git_folder]() mutable {
            if (self)
                self->take(generation, std::move(marks), git_folder);
        }, Qt::QueuedConnection);
    });
}

void GitTreeMarks::take(quint64 generation, tavri::TreeMarkMap marks, const QString& git_folder)
{
    // Must be cleared before `read_states` is called below, which would otherwise only ask for
    // another reading and never start one.
    reading_ = false;
    if (generation == generation_) {
        marks_ = std::move(marks);
        watch(git_folder);
        Q_EMIT marks_changed();
        // Sent after the new marks are in, so listeners find them current. An outdated answer
        // leaves the flag set for the next reading.
        if (std::exchange(repository_touched_, false))
            Q_EMIT repository_changed();
    }
    // If the folder changes during a reading, say from generation 3 to 4, `set_folder` can only
    // set `read_again_`; the answer tagged 3 is dropped and the new folder is read from here. The
    // exchange stands first so that the flag is cleared in either case.
    if (std::exchange(read_again_, false) || generation != generation_)
        read_states();
}

void GitTreeMarks::watch(const QString& git_folder)
{
    if (git_folder == watched_git_folder_ && watch_) {
        // A file replaced by a rename (the index, HEAD) drops out of the watch: add it again.
        for (const QString& name : {QStringLiteral("HEAD"), QStringLiteral("index")}) {
            const QString path = tavri::join_path(git_folder, name);
            if (!watch_->files().contains(path) && QFileInfo::exists(path))
                watch_->addPath(path);
        }
        return;
    }
    // Deleting the old watcher also ends its connections, so a former repository can't trigger
    // readings any more.
    delete watch_;
    watch_ = nullptr;
    watched_git_folder_ = git_folder;
    if (git_folder.isEmpty())
        return;
    watch_ = new QFileSystemWatcher(this);
    // The folder sees lock files come and go and HEAD, the index and MERGE_HEAD replaced; refs
    // sees branches move.
    for (const QString& name : {QString(), QStringLiteral("/HEAD"), QStringLiteral("/index"), QStringLiteral("/refs/heads")})
        if (QFileInfo::exists(git_folder + name))
            watch_->addPath(git_folder + name);
    connect(watch_, &QFileSystemWatcher::fileChanged, this, &GitTreeMarks::repository_touched);
    connect(watch_, &QFileSystemWatcher::directoryChanged, this, &GitTreeMarks::repository_touched);
}

// The flag separates changes in the Git folder from those of ordinary files: both lead to new
// marks, but only the former to `repository_changed`.
void GitTreeMarks::repository_touched()
{
    repository_touched_ = true;
    refresh();
}

GitTreeDelegate::GitTreeDelegate(GitTreeMarks* marks, QFileSystemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), marks_(marks), model_(model)
{
}

QColor GitTreeDelegate::colour_of(tavri::TreeMark mark)
{
    using tavri::TreeMark;
    switch (mark) {
    case TreeMark::Modified:
    case TreeMark::HoldsChanges:
    case TreeMark::Renamed:
        return tavri::git_colors::changed();
    case TreeMark::New:
        return tavri::git_colors::added();
    case TreeMark::Staged:
    case TreeMark::Added:
        return tavri::git_colors::staged();
    case TreeMark::Deleted:
        return tavri::git_colors::removed();
    case TreeMark::Conflicted:
    case TreeMark::HoldsConflicts:
        return tavri::git_colors::conflicted();
    case TreeMark::Ignored:
    case TreeMark::None:
        break;
    }
    // An invalid colour means no colour of its own; `initStyleOption` deals with ignored and
    // unmarked files before it asks.
    return QColor();
}

void GitTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0)
        return;
    const tavri::TreeMark mark = marks_->mark_of(model_->filePath(index));
    if (mark == tavri::TreeMark::None)
        return;
    if (mark == tavri::TreeMark::Ignored) {
        QColor faded = option->palette.color(QPalette::Text);
        faded.setAlphaF(0.45f);
        option->palette.setColor(QPalette::Text, faded);
        return;
    }
    option->palette.setColor(QPalette::Text, colour_of(mark));
}

// Gives the style an item would be drawn with, without painting it; the palette and font come from
// the parent when that is a view.
QStyleOptionViewItem GitTreeDelegate::style_of(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    if (auto view = qobject_cast<QAbstractItemView*>(parent()))
        option.initFrom(view);
    initStyleOption(&option, index);
    return option;
}

void GitTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class applies `initStyleOption` to its own copy of the option, so `option` here
    // lacks the mark's colour and the letter has to choose its own below.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != 0)
        return;
    const tavri::TreeMark mark = marks_->mark_of(model_->filePath(index));
    const QString letter = tavri::tree_mark_letter(mark);
    if (letter.isEmpty())
        return;
    // The state's letter at the right edge, in the state's colour.
    painter->save();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen((option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                             : colour_of(mark));
    painter->drawText(option.rect.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, letter);
    painter->restore();
}
