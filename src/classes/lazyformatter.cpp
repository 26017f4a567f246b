#include "lazyformatter.h"

#include "linedata.h"
#include "linepieces.h"
#include "rulefile.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

using tavri::LineData;

namespace {

// A change that touches more lines than this marks every line for formatting when shown,
// instead of formatting the changed lines at once.
constexpr int IMMEDIATE_LIMIT = 1000;
// Lines formatted per step of the idle pass.
constexpr int IDLE_CHUNK = 500;

// Each attachment and each invalidation takes a pass number never used before, so lines
// formatted earlier (by this or another formatter) never pass as current.
int next_pass()
{
    static int counter = 0;
    return ++counter;
}

}  // namespace

LazyFormatter::LazyFormatter(LineFormats line_formats, QObject* parent)
    : QObject(parent), line_formats_(std::move(line_formats))
{
}

LazyFormatter::~LazyFormatter()
{
    detach();
}

QTextDocument* LazyFormatter::attached_document() const
{
    return document_;
}

void LazyFormatter::attach(QTextDocument* document)
{
    detach();
    if (!document)
        return;
    document_ = document;
    idle_position_ = 0;
    connect(document, &QTextDocument::contentsChange, this, &LazyFormatter::contents_change);
    // QPlainTextEdit's own document sits below the editor in the object tree.
    for (QObject* owner = document->parent(); owner; owner = owner->parent())
        if (auto* view = qobject_cast<QPlainTextEdit*>(owner); view && view->document() == document)
            watch_view(view);
    reformat_all();
}

void LazyFormatter::watch_view(QPlainTextEdit* view)
{
    views_.append(View{view, view->viewport()});
    view->viewport()->installEventFilter(this);
}

void LazyFormatter::detach()
{
    if (idle_timer_)
        idle_timer_->stop();
    for (const View& view : views_)
        if (view.viewport)
            view.viewport->removeEventFilter(this);
    views_.clear();
    if (!document_)
        return;
    QTextDocument* document = document_;
    document_ = nullptr;
    disconnect(document, &QTextDocument::contentsChange, this, &LazyFormatter::contents_change);
    // Only marked lines were ever formatted; the others have no layout to look at.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        LineData* data = LineData::find(block);
        if (!data || data->formatted_pass == 0)
            continue;
        data->formatted_pass = 0;
        if (!block.layout()->formats().isEmpty()) {
            block.layout()->clearFormats();
            document->markContentsDirty(block.position(), block.length());
        }
    }
}

void LazyFormatter::reformat_all()
{
    pass_ = next_pass();
    if (!document_)
        return;
    bool shown = false;
    for (const View& view : views_)
        if (view.editor && view.viewport) {
            view.viewport->update();
            shown = true;
        }
    if (!shown) {
        // No editor tells which lines are seen: format them all, a chunk at a time.
        idle_position_ = 0;
        if (!idle_timer_) {
            idle_timer_ = new QTimer(this);
            idle_timer_->setInterval(0);
            connect(idle_timer_, &QTimer::timeout, this, &LazyFormatter::idle_step);
        }
        idle_timer_->start();
    }
}

void LazyFormatter::idle_step()
{
    if (!document_) {
        idle_timer_->stop();
        return;
    }
    QTextBlock block = document_->findBlock(idle_position_);
    for (int n = 0; n < IDLE_CHUNK && block.isValid(); ++n, block = block.next())
        ensure_formatted(block);
    if (block.isValid())
        idle_position_ = block.position();
    else
        idle_timer_->stop();
}

void LazyFormatter::format_line(const QTextBlock& block)
{
    if (document_ && block.isValid() && block.document() == document_)
        format_block(block);
}

bool LazyFormatter::is_formatted(const QTextBlock& block) const
{
    const LineData* data = LineData::find(block);
    return data && data->formatted_pass == pass_;
}

void LazyFormatter::ensure_formatted(const QTextBlock& block)
{
    if (!is_formatted(block))
        format_line(block);
}

void LazyFormatter::report_long_line(int line_number)
{
    if (long_line_reported_)
        return;
    long_line_reported_ = true;
    Q_EMIT long_line_skipped(line_number);
}

void LazyFormatter::report_slow_rule(int line_number)
{
    if (slow_rule_reported_)
        return;
    slow_rule_reported_ = true;
    Q_EMIT slow_rule(line_number);
}

void LazyFormatter::format_block(QTextBlock block)
{
    ++lines_formatted_;
    // A line that carries another kind of data can't be marked; it is formatted at each paint.
    if (LineData* data = LineData::of(block))
        data->formatted_pass = pass_;
    // The length without the line break: known without copying the text of a long line.
    const bool too_long = block.length() - 1 > tavri::LONG_LINE_LIMIT || tavri::is_piece(block);
    QList<QTextLayout::FormatRange> ranges;
    bool cut = false;
    if (!too_long)
        ranges = line_formats_(block.text(), &cut);
    QTextLayout* layout = block.layout();
    const QList<QTextLayout::FormatRange> old = layout->formats();
    // Text being composed by an input method keeps the formats of its composition; the line's
    // own formats move past it.
    const int preedit_start = layout->preeditAreaPosition();
    const int preedit_length = static_cast<int>(layout->preeditAreaText().size());
    if (preedit_length > 0) {
        QList<QTextLayout::FormatRange> kept;
        for (const auto& range : old)
            if (range.start >= preedit_start && range.start + range.length <= preedit_start + preedit_length)
                kept.append(range);
        for (auto& range : ranges) {
            if (range.start >= preedit_start)
                range.start += preedit_length;
            else if (range.start + range.length >= preedit_start)
                range.length += preedit_length;
        }
        ranges = kept + ranges;
    }
    if (ranges != old) {
        layout->setFormats(ranges);
        document_->markContentsDirty(block.position(), block.length());
    }
    // Last, as a receiver may do anything, even detach this formatter.
    if (too_long)
        report_long_line(tavri::line_number(block) + 1);
    else if (cut)
        report_slow_rule(tavri::line_number(block) + 1);
}

void LazyFormatter::contents_change(int from, int removed, int added)
{
    if (!document_)
        return;
    QTextBlock block = document_->findBlock(from);
    if (!block.isValid())
        return;
    const QTextBlock last = document_->findBlock(from + added + (removed > 0 ? 1 : 0));
    const int first_number = block.blockNumber();
    const int last_number = last.isValid() ? last.blockNumber() : document_->blockCount() - 1;
    if (idle_timer_ && idle_timer_->isActive())
        idle_position_ = std::min(idle_position_, block.position());
    if (last_number - first_number >= IMMEDIATE_LIMIT) {
        reformat_all();
        return;
    }
    for (int n = first_number; n <= last_number && block.isValid() && document_; ++n, block = block.next())
        format_block(block);
}

void LazyFormatter::format_view(QPlainTextEdit* view)
{
    if (!document_ || view->document() != document_)
        return;
    // A plain-text editor's vertical scroll bar counts laid-out lines from the top. (Asking for
    // the cursor at a point would measure every character of a long line at each paint.)
    QTextBlock block = document_->findBlockByLineNumber(view->verticalScrollBar()->value());
    const qreal line_height = view->fontMetrics().lineSpacing();
    // The top line may be partly scrolled away, hence one line more than the height holds.
    const qreal bottom = view->viewport()->height() + line_height;
    // Unlaid lines count as one line each, so the count errs towards formatting more.
    qreal top = 0;
    for (; block.isValid() && top <= bottom && document_; block = block.next()) {
        if (!block.isVisible())
            continue;
        ensure_formatted(block);
        top += std::max(1, block.lineCount()) * line_height;
    }
}

void LazyFormatter::format_visible()
{
    // A copy: a receiver of long_line_skipped may detach this formatter meanwhile.
    const QList<View> views = views_;
    for (const View& view : views)
        if (view.editor && view.viewport)
            format_view(view.editor);
}

bool LazyFormatter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        for (const View& view : views_)
            if (view.editor && view.viewport == watched) {
                format_view(view.editor);
                break;
            }
    return QObject::eventFilter(watched, event);
}
