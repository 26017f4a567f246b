#include "linenumberarea.h"

#include "editortab.h"

LineNumberArea::LineNumberArea(EditorTab* editor_tab) : QWidget(editor_tab), editor(editor_tab) {}

QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->line_number_area_width(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent* event)
{
    editor->update_line_event(event);
}
