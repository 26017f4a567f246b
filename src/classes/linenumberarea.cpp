/*
 * Paints the gutter beside an editor tab: the editor draws first, then the strips for changed
 * lines go on top. New marks are stored and a repaint is asked for; that paint walks the text
 * blocks downwards from the one at the top of the view. A line index is kept in step with the
 * walk, because a long line can be split over several blocks while the marks hold one entry per
 * line.
 */
#include "linenumberarea.h"

#include "editortab.h"
#include "gitcolors.h"
#include "linepieces.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

LineNumberArea::LineNumberArea(EditorTab* editor_tab) : QWidget(editor_tab), editor(editor_tab) {}

QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->line_number_area_width(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent* event)
{
    editor->update_line_event(event);
    paint_change_marks(event);
}

void LineNumberArea::set_change_marks(tavri::LineMarks marks)
{
    if (marks == change_marks_)
        return;
    change_marks_ = std::move(marks);
    update();
}

void LineNumberArea::paint_change_marks(QPaintEvent* event)
{
    if (!tavri::has_marks(change_marks_))
        return;
    QPainter painter(this);
    const QAbstractTextDocumentLayout* layout = editor->document()->documentLayout();
    QTextBlock block = editor->cursorForPosition(QPoint(0, 0)).block();
    int line = tavri::line_number(block);
    const int x = 1;
    const int removal_height = 3;
    while (block.isValid()) {
        // The gutter and the viewport share their top edge.
        const int top = editor->cursorRect(QTextCursor(block)).top();
        // Tops grow downwards, so no later block can reach the area being repainted.
        if (top > event->rect().bottom())
            break;
        const int height = int(layout->blockBoundingRect(block).height());
        // A line past the end of the marks counts as unmarked, so lines added since the marks were
        // set cause no read out of range.
        const quint8 mark = line < change_marks_.size() ? change_marks_[line] : 0;
        if (block.isVisible() && top + height >= event->rect().top() && mark) {
            // A long line's pieces all carry its mark.
            if (mark & tavri::LINE_ADDED)
                painter.fillRect(x, top, CHANGE_STRIP_WIDTH, height, tavri::git_colors::added());
            else if (mark & tavri::LINE_CHANGED)
                painter.fillRect(x, top, CHANGE_STRIP_WIDTH, height, tavri::git_colors::changed());
            const bool first_piece = !tavri::continues_line(block);
            if ((mark & tavri::LINE_REMOVED_ABOVE) && first_piece)
                painter.fillRect(x, top, CHANGE_STRIP_WIDTH * 2, removal_height, tavri::git_colors::removed());
            // The lower removal mark goes under the last piece only: with top 40 and height 16 it
            // fills 3 pixels from y 53.
            const QTextBlock next = block.next();
            if ((mark & tavri::LINE_REMOVED_BELOW) && (!next.isValid() || !tavri::continues_line(next)))
                painter.fillRect(x, top + height - removal_height, CHANGE_STRIP_WIDTH * 2, removal_height,
                                 tavri::git_colors::removed());
        }
        block = block.next();
        // Pieces share their line's index: a line in three pieces and then a short one give 7, 7,
        // 7, 8.
        if (block.isValid() && !tavri::continues_line(block))
            ++line;
    }
}
