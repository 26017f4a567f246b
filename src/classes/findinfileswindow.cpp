/*
 * Reads the fields into a query on the GUI thread, searches on a pool thread and posts what it
 * finds back as batches of files followed by one summary. A job number and a cancel flag tie the
 * two sides together: take_batch and take_summary drop whatever carries a number other than job_,
 * and the flag asks the worker to end. Stopping does not wait, so searching_ and the Stop label
 * stay until the summary arrives. Tree items carry path and position as data, and open_item reads
 * these to call the opener.
 */
#include "findinfileswindow.h"
#include "filechooser.h"

#include "lineedit.h"
#include "texts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// A line's item carries all of these roles; a file's item carries only PathRole, which is why
// open_item goes down to a child for the position.
enum Role {
    PathRole = Qt::UserRole + 1,
    LineRole,
    ColumnRole,
    LengthRole,
    // The matches in the item's text, as QPoint(start, length).
    HighlightRole,
};

// Results are handed to the window at most this often, so a search that finds much does not
// flood the event loop with one call per file.
constexpr qint64 BATCH_MS = 40;

// Draws a result's text with its matches marked.
class HighlightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without highlights, such as the file rows, take the standard path. For the others the
    // style draws the row with its text removed, so background and selection look native, and the
    // text is then laid over it with the matches coloured.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariantList ranges = index.data(HighlightRole).toList();
        if (ranges.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // The text is copied out first, because the style would otherwise draw it too and it would
        // appear twice.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat marked;
        marked.setBackground(QColor(255, 213, 79));
        marked.setForeground(QColor(Qt::black));
        for (const QVariant& range : ranges) {
            const QPoint r = range.toPoint();
            // Start and length count from the beginning of the whole item text, line number
            // included; take_batch has already shifted them.
            formats.append({r.x(), r.y(), marked});
        }
        const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        QTextLayout layout(text, item.font);
        layout.setFormats(formats);
        QTextOption text_option;
        // A row is one line high, so the layout makes a single line and the clip below cuts what
        // does not fit.
        text_option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(text_option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        painter->save();
        painter->setClipRect(rect);
        // This pen is for the unmarked text. The marked ranges bring their own black on yellow, so
        // they look the same in a selected row.
        painter->setPen(item.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        const qreal y = rect.top() + (rect.height() - line.height()) / 2;
        layout.draw(painter, QPointF(rect.left() + 2, y));
        painter->restore();
    }
};

}  // namespace

// Builds the widgets, lays them out, connects them and labels them last, since relabel touches
// nearly all of them. No folder is set yet: the label shows an empty one until set_folder is
// called.
FindInFilesWindow::FindInFilesWindow(QWidget* parent, OpenMatch open_match)
    : QDialog(parent), open_match_(std::move(open_match))
{
    setMinimumSize(560, 420);
    find_line = new QLineEdit(this);
    new LineEditMenu(find_line);
    find_line->installEventFilter(this);
    match_case = new QCheckBox(this);
    whole_word = new QCheckBox(this);
    regular_expression = new QCheckBox(this);
    folder_label = new QLabel(this);
    folder_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choose_folder_btn = new QPushButton(this);
    // In a dialog, Enter in a line edit also presses an auto-default button. With this off, Enter
    // in the query does not bring up the folder chooser.
    choose_folder_btn->setAutoDefault(false);
    include_line = new QLineEdit(this);
    new LineEditMenu(include_line);
    exclude_line = new QLineEdit(this);
    new LineEditMenu(exclude_line);
    exclude_line->setText(QStringLiteral("build, node_modules"));
    search_btn = new QPushButton(this);
    // Enter already starts a search through returnPressed. As an auto-default button this one
    // would then be clicked as well, find searching_ true and stop that search at once.
    search_btn->setAutoDefault(false);
    results = new QTreeWidget(this);
    results->setHeaderHidden(true);
    results->setColumnCount(1);
    results->setUniformRowHeights(true);
    // The view does not own its delegate, so the tree is made its parent and deletes it.
    results->setItemDelegate(new HighlightDelegate(results));
    results->installEventFilter(this);
    summary = new QLabel(this);
    summary->setWordWrap(true);

    auto search_row = new QHBoxLayout;
    search_row->addWidget(find_line, 1);
    search_row->addWidget(search_btn);
    auto options_row = new QHBoxLayout;
    for (QCheckBox* box : {match_case, whole_word, regular_expression})
        options_row->addWidget(box);
    options_row->addStretch();
    auto folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_label, 1);
    folder_row->addWidget(choose_folder_btn);
    auto patterns = new QHBoxLayout;
    patterns->addWidget(include_line);
    patterns->addWidget(exclude_line);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(search_row);
    layout->addLayout(options_row);
    layout->addLayout(folder_row);
    layout->addLayout(patterns);
    layout->addWidget(results, 1);
    layout->addWidget(summary);

    connect(find_line, &QLineEdit::returnPressed, this, &FindInFilesWindow::start_search);
    connect(include_line, &QLineEdit::returnPressed, this, &FindInFilesWindow::start_search);
    connect(exclude_line, &QLineEdit::returnPressed, this, &FindInFilesWindow::start_search);
    // One button both starts and stops; searching_ decides which. After a stop it goes on acting
    // as Stop until the worker's summary has come in.
    connect(search_btn, &QPushButton::clicked, this, [this] {
        if (searching_)
            stop_search();
        else
            start_search();
    });
    connect(choose_folder_btn, &QPushButton::clicked, this, &FindInFilesWindow::choose_folder);
    connect(results, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { open_item(item); });
    relabel();
}

// Does not wait for the worker. The flag is shared, so the worker can still read it after the
// window is gone.
FindInFilesWindow::~FindInFilesWindow()
{
    // The worker sees this and ends; what it still sends finds no window and is dropped.
    if (cancel_)
        *cancel_ = true;
}

void FindInFilesWindow::relabel()
{
    // Kept for the texts written later by searches and summaries, so they stay in the same
    // language as the labels until the next relabel.
    code_ = tavri::current_language();
    auto t = [this](const char* key) { return tavri::text(key, code_); };
    setWindowTitle(t("find_in_files_btn"));
    find_line->setPlaceholderText(t("find_btn"));
    match_case->setText(t("match_case"));
    whole_word->setText(t("whole_word"));
    regular_expression->setText(t("regular_expression"));
    choose_folder_btn->setText(t("choose_folder_btn"));
    include_line->setPlaceholderText(t("include_files"));
    exclude_line->setPlaceholderText(t("exclude_files"));
    include_line->setToolTip(t("patterns_tip"));
    exclude_line->setToolTip(t("patterns_tip"));
    // A relabel during a search must keep the Stop label.
    search_btn->setText(t(searching_ ? "stop_btn" : "search_btn"));
    // Setting the same folder again rewrites its label in the new language.
    set_folder(folder_);
}

// A running search has its own copy of the root, so a new folder counts from the next
// start_search.
void FindInFilesWindow::set_folder(const QString& folder)
{
    folder_ = folder;
    folder_label->setText(tavri::text("search_folder", code_).arg(QDir::toNativeSeparators(folder)));
}

void FindInFilesWindow::choose_folder()
{
    // Through the program's one chooser, so tests answer it like every other file dialog.
    const QString chosen = FileChooser::choose(this, FileChooser::Mode::Folder, folder_);
    // An empty answer leaves the folder as it was.
    if (!chosen.isEmpty())
        set_folder(chosen);
}

// Watches the query line and the result tree. Returning true consumes the key, so neither the
// widget nor the dialog acts on it as well.
bool FindInFilesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto key = static_cast<QKeyEvent*>(event)->key();
    // Down from the query goes to the results, Enter on a result opens it.
    if (watched == find_line && key == Qt::Key_Down && results->topLevelItemCount() > 0) {
        results->setFocus();
        QTreeWidgetItem* first = results->topLevelItem(0);
        // The first row is a file; its first line found is the more useful place to land, and the
        // file row is the fallback when it has no children.
        results->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
        return true;
    }
    if (watched == results && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (QTreeWidgetItem* item = results->currentItem())
            open_item(item);
        // Consumed even when no result is current, so Enter in the tree does not go on to the
        // dialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FindInFilesWindow::start_search()
{
    // This only raises the old worker's flag. That worker may run on for a while beside the new
    // one, which is why its results are told apart by number.
    stop_search();
    results->clear();
    lines_shown_ = 0;
    files_shown_ = 0;
    setWindowTitle(tavri::text("find_in_files_btn", code_));
    tavri::FileSearchQuery query;
    query.root = folder_;
    query.query = find_line->text();
    query.options = {match_case->isChecked(), whole_word->isChecked(), regular_expression->isChecked()};
    query.include = tavri::split_patterns(include_line->text());
    query.exclude = tavri::split_patterns(exclude_line->text());
    query.size_limit = SIZE_LIMIT;
    if (query.query.isEmpty()) {
        summary->clear();
        return;
    }
    // Built here only to check the expression before a thread is started; the worker is given the
    // query, not this pattern.
    const tavri::SearchPattern pattern = tavri::make_pattern(query.query, query.options);
    if (!pattern.is_valid()) {
        summary->setText(tavri::text("invalid_expression", code_).arg(pattern.error));
        return;
    }
    // From here on, batches and summaries of earlier searches no longer match and are dropped.
    const quint64 job = ++job_;
    // A new flag for each search, not the old one reset: the earlier worker holds the old flag,
    // and setting that back to false would let it run on.
    cancel_ = std::make_shared<std::atomic_bool>(false);
    searching_ = true;
    search_btn->setText(tavri::text("stop_btn", code_));
    summary->setText(tavri::text("searching", code_));
    // The worker only carries this pointer along. It is tested and used on the GUI thread, where
    // the window is also destroyed, so the window cannot vanish between the test and the call.
    QPointer<FindInFilesWindow> self(this);
    // Everything is captured by value, since the window's fields may change or go while the worker
    // runs. Copying cancel_ keeps this search's flag alive after a new search replaces it.
    QThreadPool::globalInstance()->start([self, job, query, cancel = cancel_] {
        std::vector<tavri::FileMatches> batch;
        QElapsedTimer since_sent;
        since_sent.start();
        auto send = [&] {
            // Posted to the application object, which outlives the window. The lambda is mutable
            // because the batch is moved on again into take_batch.
            QMetaObject::invokeMethod(qApp, [self, job, batch = std::move(batch)]() mutable {
                if (self)
                    self->take_batch(job, std::move(batch));
            }, Qt::QueuedConnection);
            // A moved-from vector has no promised content; clearing it makes it usable for the
            // next batch.
            batch.clear();
            since_sent.restart();
        };
        const tavri::FileSearchSummary result = tavri::search_files(query, *cancel, [&](tavri::FileMatches&& found) {
            batch.push_back(std::move(found));
            // Time is checked only when a file with matches is found, so a batch may wait longer
            // than BATCH_MS; what is left at the end is sent after the search.
            if (since_sent.elapsed() >= BATCH_MS)
                send();
        });
        if (!batch.empty())
            send();
        // Queued from the same thread to the same object as the batches, so it is delivered after
        // all of them.
        QMetaObject::invokeMethod(qApp, [self, job, result] {
            if (self)
                self->take_summary(job, result);
        }, Qt::QueuedConnection);
    });
}

// Raises the flag and returns; take_summary makes the change visible. With no search running it
// has no effect, because start_search makes a new flag.
void FindInFilesWindow::stop_search()
{
    if (cancel_)
        *cancel_ = true;
}

void FindInFilesWindow::take_batch(quint64 job, std::vector<tavri::FileMatches> batch)
{
    if (job != job_)
        return;
    // The closing slash keeps "/home/ab/x" from counting as inside "/home/a"; the root "/" already
    // has one. With folder "/home/a", "/home/a/src/x.cpp" is shown as "src/x.cpp", and a path
    // outside the folder is shown whole.
    const QString prefix = folder_.endsWith(u'/') ? folder_ : folder_ + u'/';
    QList<QTreeWidgetItem*> files;
    for (tavri::FileMatches& found : batch) {
        auto file_item = new QTreeWidgetItem;
        const QString shown = found.path.startsWith(prefix) ? found.path.mid(prefix.size()) : found.path;
        file_item->setText(0, QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(shown)).arg(found.lines.size()));
        file_item->setData(0, PathRole, found.path);
        file_item->setToolTip(0, QDir::toNativeSeparators(found.path));
        for (const tavri::LineMatch& line : found.lines) {
            auto item = new QTreeWidgetItem(file_item);
            const QString number = QStringLiteral("%1: ").arg(line.line + 1);
            const bool cut = line.excerpt_start > 0;
            const QString lead = cut ? QStringLiteral("\u2026") : QString();
            item->setText(0, number + lead + line.excerpt);
            const int offset = int(number.size() + lead.size());
            QVariantList ranges;
            for (const auto& [start, length] : line.highlights)
                ranges.append(QPoint(offset + start, length));
            item->setData(0, HighlightRole, ranges);
            item->setData(0, PathRole, found.path);
            // Stored counted from 0, as the opener expects; only the text shows the number plus
            // one.
            item->setData(0, LineRole, line.line);
            item->setData(0, ColumnRole, line.column);
            item->setData(0, LengthRole, line.length);
        }
        lines_shown_ += int(found.lines.size());
        ++files_shown_;
        files.append(file_item);
    }
    // The finished items go in together, and before they are expanded: an item outside a tree has
    // no view to expand it in.
    results->addTopLevelItems(files);
    for (QTreeWidgetItem* item : files)
        item->setExpanded(true);
    summary->setText(tavri::text("searching", code_) + QStringLiteral(" ")
                     + tavri::text("search_summary", code_).arg(lines_shown_).arg(files_shown_));
}

// The one place where searching_ turns false, for a search that finished and for one that was
// stopped.
void FindInFilesWindow::take_summary(quint64 job, const tavri::FileSearchSummary& result)
{
    if (job != job_)
        return;
    searching_ = false;
    search_btn->setText(tavri::text("search_btn", code_));
    show_summary(result);
    // Sent last, so a receiver already finds is_searching() false and the summary in place.
    Q_EMIT search_finished(result);
}

void FindInFilesWindow::show_summary(const tavri::FileSearchSummary& result)
{
    // An error replaces the counts, and the window title keeps its plain form.
    if (!result.error.isEmpty()) {
        summary->setText(result.error);
        return;
    }
    QString text = tavri::text("search_summary", code_).arg(result.lines).arg(result.files_matched);
    // The title takes only the counts of lines and files; the details are appended afterwards for
    // the label alone.
    setWindowTitle(tavri::text("find_in_files_btn", code_) + QStringLiteral(": ") + text);
    text += QStringLiteral(" (%1)").arg(tavri::text("files_searched", code_).arg(result.files_searched));
    // Shifting by 20 turns bytes into mebibytes: 16 * 1024 * 1024 gives 16.
    if (result.skipped_binary > 0 || result.skipped_large > 0)
        text += QStringLiteral("; ")
                + tavri::text("files_skipped", code_).arg(result.skipped_binary).arg(result.skipped_large).arg(SIZE_LIMIT >> 20);
    if (result.cancelled)
        text += QStringLiteral("; ") + tavri::text("search_stopped", code_);
    if (result.truncated)
        text += QStringLiteral("; ") + tavri::text("search_truncated", code_).arg(result.lines);
    summary->setText(text);
}

// Used by a click and by Enter. A null item, an item without a path or an empty opener does
// nothing.
void FindInFilesWindow::open_item(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A file opens at its first line found.
    if (item->childCount() > 0)
        item = item->child(0);
    const QString path = item->data(0, PathRole).toString();
    if (path.isEmpty() || !open_match_)
        return;
    open_match_(path, item->data(0, LineRole).toInt(), item->data(0, ColumnRole).toInt(),
                item->data(0, LengthRole).toInt());
}
