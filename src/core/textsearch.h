#pragma once
// Finding and replacing a query in a text: a plain text or a regular expression, with match case
// and whole word. Pure functions over the text as written to the file (lines joined by "\n"), so
// the editor's pieces of long lines never show here.
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <vector>

namespace tavri {

struct SearchOptions {
    bool match_case = false;
    bool whole_word = false;
    bool regular_expression = false;
};

// A query made ready to search: always an expression (plain text is escaped), "^" and "$" at
// every line, Unicode letters counting as word characters.
struct SearchPattern {
    QRegularExpression expression;
    // Why the expression cannot be used; empty when it can.
    QString error;
    bool is_valid() const { return error.isEmpty(); }
};
// An empty query gives a pattern that is valid and finds nothing.
SearchPattern make_pattern(const QString& query, SearchOptions options);

// One match: [start, start + length) of the text, and what it becomes.
struct Replacement {
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
};

// The replacement text of `match`: "$1".."$99" are the groups, "$0" and "$&" the whole match,
// "$$" a dollar sign; a group that took part in no match gives nothing. Plain queries take the
// replacement as it is.
QString expand_replacement(const QRegularExpressionMatch& match, const QString& replacement, bool regular_expression);

// Every match of `pattern` in `text` from the start, in order, with its replacement. An empty
// match is replaced too, once at each place (as "^" at each line start), and the search then goes
// on one character further. Nothing for an invalid or empty pattern.
std::vector<Replacement> find_replacements(const QString& text, const SearchPattern& pattern,
                                           const QString& replacement, bool regular_expression);

struct ReplaceResult {
    QString text;
    qsizetype count = 0;
};
// `text` with every match of `query` replaced, and how many were.
ReplaceResult replace_all(const QString& text, const QString& query, SearchOptions options, const QString& replacement);
// `text` with `replacements` (in order, not overlapping) applied.
QString apply_replacements(const QString& text, const std::vector<Replacement>& replacements);

// The first match of `pattern` at or after `from` (wrapping to the start when `wrap`); a match
// with start -1 when there is none.
struct Match {
    qsizetype start = -1;
    qsizetype length = 0;
};
Match find_next(const QString& text, const SearchPattern& pattern, qsizetype from, bool wrap = true);

}  // namespace tavri
