#include "highlighter.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

namespace {

// A change that touches more lines than this marks every line for formatting when shown,
// instead of formatting the changed lines at once.
constexpr int IMMEDIATE_LIMIT = 1000;
// Lines formatted per step of the idle pass.
constexpr int IDLE_CHUNK = 500;

// Block states mark formatted lines; each attachment and each invalidation takes a value never
// used before, so lines formatted earlier (by this or another highlighter) never pass as current.
int next_generation()
{
    static int counter = 0x5a000000;
    return ++counter;
}

}  // namespace

Highlighter::Highlighter(const QString& highlight_path, QTextDocument* parent)
    : QSyntaxHighlighter(static_cast<QObject*>(parent)), path(highlight_path)
{
    tavri::RuleSet rules = tavri::read_rule_file(highlight_path);
    mapping = std::move(rules.mapping);
    tab_words = std::move(rules.tab_words);
    complete_words = std::move(rules.complete_words);
    problems = std::move(rules.problems);
    if (parent)
        setDocument(parent);
}

Highlighter::~Highlighter()
{
    detach();
}

QTextDocument* Highlighter::document() const
{
    return document_;
}

void Highlighter::setDocument(QTextDocument* document)
{
    detach();
    if (!document)
        return;
    document_ = document;
    generation_ = next_generation();
    idle_position_ = 0;
    connect(document, &QTextDocument::contentsChange, this, &Highlighter::contents_change);
    // QPlainTextEdit's own document sits below the editor in the object tree.
    for (QObject* owner = document->parent(); owner; owner = owner->parent())
        if (auto* view = qobject_cast<QPlainTextEdit*>(owner); view && view->document() == document)
            watch_view(view);
    invalidate_all();
}

void Highlighter::watch_view(QPlainTextEdit* view)
{
    views_.append(View{view, view->viewport()});
    view->viewport()->installEventFilter(this);
}

void Highlighter::detach()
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
    disconnect(document, &QTextDocument::contentsChange, this, &Highlighter::contents_change);
    // Only lines with a state were ever formatted; the others have no layout to look at.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == -1)
            continue;
        block.setUserState(-1);
        if (!block.layout()->formats().isEmpty()) {
            block.layout()->clearFormats();
            document->markContentsDirty(block.position(), block.length());
        }
    }
}

void Highlighter::invalidate_all()
{
    generation_ = next_generation();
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
            connect(idle_timer_, &QTimer::timeout, this, &Highlighter::idle_step);
        }
        idle_timer_->start();
    }
}

void Highlighter::idle_step()
{
    if (!document_) {
        idle_timer_->stop();
        return;
    }
    QTextBlock block = document_->findBlock(idle_position_);
    for (int n = 0; n < IDLE_CHUNK && block.isValid(); ++n, block = block.next())
        ensure_highlighted(block);
    if (block.isValid())
        idle_position_ = block.position();
    else
        idle_timer_->stop();
}

void Highlighter::rehighlight()
{
    invalidate_all();
}

void Highlighter::rehighlightBlock(const QTextBlock& block)
{
    if (document_ && block.isValid() && block.document() == document_)
        format_block(block);
}

bool Highlighter::is_highlighted(const QTextBlock& block) const
{
    return block.isValid() && block.userState() == generation_;
}

void Highlighter::ensure_highlighted(const QTextBlock& block)
{
    if (!is_highlighted(block))
        rehighlightBlock(block);
}

void Highlighter::format_block(QTextBlock block)
{
    ++blocks_highlighted_;
    block.setUserState(generation_);
    QList<QTextLayout::FormatRange> ranges = tavri::line_formats(mapping, block.text());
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
    if (ranges == old)
        return;
    layout->setFormats(ranges);
    document_->markContentsDirty(block.position(), block.length());
}

void Highlighter::contents_change(int from, int removed, int added)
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
        invalidate_all();
        return;
    }
    for (int n = first_number; n <= last_number && block.isValid(); ++n, block = block.next())
        format_block(block);
}

void Highlighter::highlight_view(QPlainTextEdit* view)
{
    if (!document_ || view->document() != document_)
        return;
    QTextBlock block = view->cursorForPosition(QPoint(0, 0)).block();
    const qreal line_height = view->fontMetrics().lineSpacing();
    // The top line may be partly scrolled away, hence one line more than the height holds.
    const qreal bottom = view->viewport()->height() + line_height;
    // Unlaid lines count as one line each, so the count errs towards formatting more.
    qreal top = 0;
    for (; block.isValid() && top <= bottom; block = block.next()) {
        if (!block.isVisible())
            continue;
        ensure_highlighted(block);
        top += std::max(1, block.lineCount()) * line_height;
    }
}

void Highlighter::highlight_visible()
{
    for (const View& view : views_)
        if (view.editor && view.viewport)
            highlight_view(view.editor);
}

bool Highlighter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        for (const View& view : views_)
            if (view.editor && view.viewport == watched)
                highlight_view(view.editor);
    return QSyntaxHighlighter::eventFilter(watched, event);
}

void Highlighter::highlightBlock(const QString& text)
{
    ++blocks_highlighted_;
    for (const auto& range : tavri::line_formats(mapping, text))
        setFormat(range.start, range.length, range.format);
}
