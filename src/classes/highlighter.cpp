#include "highlighter.h"

#include "lazyformatter.h"
#include "linepieces.h"

#include <QTextBlock>

Highlighter::Highlighter(const QString& highlight_path, QTextDocument* parent)
    // Given as a plain parent object, so that the base class does not attach the document itself.
    : QSyntaxHighlighter(static_cast<QObject*>(parent)), path(highlight_path)
{
    tavri::RuleSet rules = tavri::read_rule_file(highlight_path);
    mapping = std::move(rules.mapping);
    tab_words = std::move(rules.tab_words);
    complete_words = std::move(rules.complete_words);
    problems = std::move(rules.problems);
    formatter_ = new LazyFormatter([this](const QString& line, bool* cut) { return tavri::line_formats(mapping, line, cut); }, this);
    if (parent)
        formatter_->attach(parent);
}

Highlighter::~Highlighter()
{
    // Before the rules go: clearing the formats must not reach a half-destroyed highlighter.
    formatter_->detach();
}

qint64 Highlighter::blocks_highlighted() const
{
    return formatter_->lines_formatted() + blocks_from_base_;
}

void Highlighter::highlightBlock(const QString& text)
{
    ++blocks_from_base_;
    if (text.size() > tavri::LONG_LINE_LIMIT || tavri::is_piece(currentBlock())) {
        formatter_->report_long_line(tavri::line_number(currentBlock()) + 1);
        return;
    }
    bool cut = false;
    for (const auto& range : tavri::line_formats(mapping, text, &cut))
        setFormat(range.start, range.length, range.format);
    if (cut)
        formatter_->report_slow_rule(tavri::line_number(currentBlock()) + 1);
}
