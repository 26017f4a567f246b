// The editor tab's margin: line numbers, their width and the rows of a long line.
#include "editortab.h"

#include "linenumberarea.h"
#include "linepieces.h"

#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace {

constexpr int MARGIN_GAP = 7;

int decimal_digits(int number)
{
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

int EditorTab::line_number_area_width() const
{
    const int nine = fontMetrics().boundingRect(u'9').width();
    // Lines, not blocks: the pieces of a long line take no number.
    const int lines = tavri::line_count(*document());
    const int digits_for = loading_ ? int(std::max<qsizetype>(lines, expected_lines_)) : lines;
    return std::max(45, 5 + (nine + 1) * (decimal_digits(digits_for) + 3));
}

void EditorTab::update_line_number_area_width()
{
    const int width = line_number_area_width();
    setViewportMargins(width + MARGIN_GAP, 0, 0, 0);
    const QRect contents = contentsRect();
    line_num->setGeometry(QRect(contents.left(), contents.top(), width, contents.height()));
}

void EditorTab::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The margin made for the old font would hide the text (a huge one) or cut the numbers.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        minimum_size_hint_.reset();
    if (event->type() == QEvent::FontChange) {
        update_line_number_area_width();
        line_num->update();
        viewport()->update();
    }
}

QSize EditorTab::minimumSizeHint() const
{
    // The tab container asks every page at each of its layouts, and Qt's answer measures the scroll
    // bars through the style each time; it changes only with the font or the style.
    if (!minimum_size_hint_)
        minimum_size_hint_ = QPlainTextEdit::minimumSizeHint();
    return *minimum_size_hint_;
}

void EditorTab::update_line_number_area(const QRect& rect, int dy)
{
    if (dy != 0)
        line_num->scroll(0, dy);
    else
        line_num->update(0, rect.y(), line_num->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        update_line_number_area_width();
}

void EditorTab::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    line_num->setGeometry(QRect(contents.left(), contents.top(), line_number_area_width(), contents.height()));
}

void EditorTab::update_line_event(QPaintEvent* event)
{
    QPainter painter(line_num);
    painter.setFont(font());
    const int line_height = fontMetrics().height();
    for_each_gutter_row(event->rect().top(), event->rect().bottom(), [&](int top, const QString& label) {
        painter.drawText(0, top, line_num->width(), line_height, Qt::AlignRight, label);
    });
}

QString EditorTab::gutter_label(const QTextBlock& block, int line)
{
    // The pieces of a long line after its first show no number, like a wrapped line.
    return tavri::continues_line(block) ? QStringLiteral("|") : QString::number(line + 1) + QStringLiteral(" |");
}

QStringList EditorTab::gutter_labels() const
{
    QStringList labels;
    for_each_gutter_row(0, viewport()->height(), [&](int, const QString& label) { labels.append(label); });
    return labels;
}

void EditorTab::for_each_gutter_row(int from_y, int to_y, const std::function<void(int, const QString&)>& row) const
{
    QTextBlock block = firstVisibleBlock();
    int number = tavri::line_number(block);
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    qreal bottom = top + blockBoundingRect(block).height();
    while (block.isValid() && top <= to_y) {
        if (block.isVisible() && bottom >= from_y)
            row(static_cast<int>(top), gutter_label(block, number));
        block = block.next();
        top = bottom;
        bottom = top + blockBoundingRect(block).height();
        if (!tavri::continues_line(block))
            ++number;
    }
}
