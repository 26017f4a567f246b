/*
 * Turns the conflict blocks found in the tab's text into background spans and hands the tab the
 * complete list on each pass. The first pass runs in the constructor; later ones wait for the
 * timer that text changes start.
 */
#include "conflicthighlight.h"

#include "editortab.h"
#include "gitcolors.h"
#include "gitconflicts.h"
#include "linepieces.h"

#include <QTimer>

ConflictHighlight::ConflictHighlight(EditorTab* tab) : QObject(tab), tab_(tab), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setInterval(DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &ConflictHighlight::mark_blocks);
    // Starting a running timer restarts it, so keys typed 50 ms apart lead to one scan after the
    // last.
    connect(tab_, &QPlainTextEdit::textChanged, timer_, qOverload<>(&QTimer::start));
    mark_blocks();
}

void ConflictHighlight::mark_blocks()
{
    const QString text = tab_->document_text();
    // Most files hold no marker at all: they are passed over without a list being made.
    if (!shown_ && !text.contains(QLatin1String("<<<<<<<")))
        return;
    const QTextDocument& document = *tab_->document();
    QColor side = tavri::git_colors::conflicted();
    side.setAlpha(28);
    QColor marker = tavri::git_colors::conflicted();
    marker.setAlpha(90);
    // Lines `first` to `last` (of the file, not the pieces a long line is shown in) tinted `colour`.
    auto span = [&document](int first, int last, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(colour);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(tavri::line_block(document, first));
        QTextBlock end = tavri::line_block(document, last);
        while (end.next().isValid() && tavri::continues_line(end.next()))
            end = end.next();
        // A block's length counts its closing separator, so one is taken off to stay within the
        // line.
        selection.cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        return selection;
    };
    QList<QTextEdit::ExtraSelection> spans;
    for (const tavri::ConflictBlock& block : tavri::conflict_blocks(text)) {
        if (block.end - block.start > 1)
            spans.append(span(block.start + 1, block.end - 1, side));
        for (int line : {block.start, block.separator, block.end})
            spans.append(span(line, line, marker));
    }
    // Remembered so that the pass after the last marker goes still runs and sends an empty list,
    // which takes the old tint away.
    shown_ = !spans.isEmpty();
    tab_->set_marked_spans(spans);
}
