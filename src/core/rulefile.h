#pragma once
// Highlight rule files: the grammar, the parameters of a rule, and the formats of one line.
//
// A rule file is read whole; line breaks are removed, the rest is cut at ";" (text after the
// last ";" is dropped) and each entry at its last " = " into an expression and a JSON object.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <optional>

#include "rulematch.h"

namespace tavri {

// The text with every line feed and carriage return removed.
QString remove_line_breaks(const QString& text);
// The entries of a rule file's text, in file order, without their ";".
QStringList rule_file_entries(const QString& text);

// One entry cut at its last " = ".
struct EntryParts {
    QString expression;
    QString parameters;
};
// Nothing when the entry holds no " = ".
std::optional<EntryParts> split_entry(const QString& entry);

// The parameters of one entry applied in their order.
struct RuleParameters {
    QTextCharFormat format;
    bool tab = false;       // the expression's words are tab words
    bool complete = false;  // the expression's words are completion words
};
// Nothing (with a reason in `error`) when the text is no JSON object or a value is unusable.
std::optional<RuleParameters> parse_rule_parameters(const QString& parameters, QString* error = nullptr);

// One highlighting rule: an expression compiled once, and its format.
struct Rule {
    QString expression;
    RulePattern pattern;
    QTextCharFormat format;
};

// Everything a rule file gives: the rules in insertion order (one per distinct expression, at
// the place of its first occurrence, with the format of its last), the words, and a message for
// every entry that was skipped.
struct RuleSet {
    QList<Rule> mapping;
    QStringList tab_words;
    QStringList complete_words;
    QStringList problems;
};

// The expression compiled as rules are: multi-line, Unicode-aware classes, case-sensitive.
QRegularExpression compile_rule_expression(const QString& expression);

// Reads rule-file text; `file_name` names the file in the messages about skipped entries.
RuleSet parse_rule_text(const QString& text, const QString& file_name);
// Reads the rule file at `path` in the system's text encoding; a file that cannot be read gives
// no rules and one message naming it.
RuleSet read_rule_file(const QString& path);

// Lines of more characters than this are shown without formats. Every rule is matched along the
// whole line each time it is shown afresh or changed; the default rule sets take 0.1 to 0.2 µs a
// character, so a line at the limit costs under 10 ms, leaving room for heavier rule files and
// for laying the formats out, while a 5 MB line would cost about a second at every key press.
constexpr int LONG_LINE_LIMIT = 50000;
// The status line's message about the first such line of a tab; `line` counts from 1.
QString long_line_message(int line);

// The formats of one line: every rule in order, every match from left to right replacing the
// formats that earlier rules gave. Runs without a format are left out; neighbouring runs with
// equal formats are joined. Matching is bounded (see rulematch.h): a rule whose match runs over
// the limits gives no more formats on the line, and once the line's time is spent no rule does;
// `cut` (when given) is then set to true.
QList<QTextLayout::FormatRange> line_formats(const QList<Rule>& mapping, const QString& line, bool* cut = nullptr);
// The status line's message about the first line of a tab whose rules ran over their bounds.
QString slow_rule_message(int line);

// How the highlight maker shows one entry and writes it back. Parameters that are one braced
// text show without their braces; anything else (white space outside the braces, no braces) shows
// whole and is written back whole, as is an entry without " = ".
struct MakerRow {
    QString expression;      // the expression field
    QString parameters;      // the parameters field
    bool separated = true;   // the entry holds " = "
    bool braced = true;      // the field shows the parameters without their outer braces

    bool operator==(const MakerRow&) const = default;
};
// The row of an expression and its parameters as they stand in the file (braces included).
MakerRow maker_row(const QString& expression, const QString& parameters);
// The row of one entry of a rule file.
MakerRow maker_row(const QString& entry);
// The entry that a row writes, without its ";".
QString maker_entry(const MakerRow& row);
// The rule-file text of `rows`: one entry per line, each ended by `line_end`.
QString maker_file_text(const QList<MakerRow>& rows, const QString& line_end);

}  // namespace tavri
