#pragma once
// Rule expressions matched with bounded work.
//
// A rule file is outside input, and a regular expression such as "(a+)+$" backtracks without end
// on a line of many "a" and then a "b". Qt's QRegularExpression leaves PCRE2's limits at their
// defaults (about 50 ms for one failing match), and the formats of every shown line are computed
// on the window's thread, so a few such lines would freeze the window. The rules are therefore
// matched through PCRE2 directly: every attempt at one starting place is bounded by a match and a
// depth limit, the starting places are tried a few at a time, and between tries the time a line
// has taken is compared with its budget. A line over its budget keeps the formats found so far.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct pcre2_real_code_16;

namespace tavri {

// Steps PCRE2 may take from one starting place. A lazy ".*?" over a whole line of
// LONG_LINE_LIMIT characters takes one step per character; a catastrophic expression reaches the
// limit in about a millisecond.
constexpr unsigned RULE_MATCH_LIMIT = 200000;
// How many starting places one call of PCRE2 tries at most, so the time is looked at that often.
constexpr int RULE_MATCH_WINDOW = 64;

// Processor time the rules of one line may take: a floor, and a share per character. The default
// rule sets take 0.1 to 0.2 µs a character, so only a hostile rule reaches it.
constexpr double LINE_BUDGET_FLOOR_MS = 20.0;
constexpr double LINE_BUDGET_US_PER_CHARACTER = 1.0;

// The time a line's rules have had, measured in the thread's processor time (a busy machine that
// takes the processor away does not count).
class LineBudget {
public:
    explicit LineBudget(qsizetype line_length);
    // For tests: a budget of `milliseconds`.
    static LineBudget of_milliseconds(double milliseconds);
    bool spent();

private:
    LineBudget() = default;
    qint64 start_wall_ns_ = 0;
    qint64 start_cpu_ns_ = 0;
    qint64 budget_ns_ = 0;
    bool spent_ = false;
};

// One compiled rule expression.
class RulePattern {
public:
    RulePattern() = default;
    // Compiled as rules are: multi-line, Unicode-aware classes, case-sensitive. Nothing (with
    // PCRE2's reason and offset in `error`) for an invalid expression.
    static std::optional<RulePattern> compile(const QString& expression, QString* error = nullptr);

    bool is_null() const { return !code_; }

    enum class Outcome {
        Done,     // every match was found
        Limited,  // one attempt ran over the match limits: this rule found no more on the line
        OutOfTime // the line's budget was spent
    };
    // Calls `found(start, end)` for every match along `line` from left to right, in the order and
    // at the places QRegularExpression::globalMatch gives them (an empty match is followed by a
    // try at the same place that must not be empty, then by one a character further).
    Outcome for_each_match(const QString& line, LineBudget& budget,
                           const std::function<void(qsizetype start, qsizetype end)>& found) const;

private:
    std::shared_ptr<pcre2_real_code_16> code_;
};

}  // namespace tavri
