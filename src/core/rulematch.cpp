#include "rulematch.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <chrono>
#include <ctime>

namespace tavri {

namespace {

qint64 wall_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 cpu_ns()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    return wall_ns();
}

// What one thread needs to match: a match context with the limits, a JIT stack that may grow
// larger than PCRE2's own 32 KB (a repeated group over a long string literal needs more), and
// room for the whole match's place.
struct MatchState {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    pcre2_match_data* data = nullptr;

    MatchState()
    {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, RULE_MATCH_LIMIT);
        pcre2_set_depth_limit(context, RULE_MATCH_LIMIT);
        // In kibibytes: what the matcher without JIT may allocate for backtracking.
        pcre2_set_heap_limit(context, 64 * 1024);
        stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
        if (stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
        data = pcre2_match_data_create(1, nullptr);
    }
    ~MatchState()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
    }
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;
};

MatchState& match_state()
{
    thread_local MatchState state;
    return state;
}

}  // namespace

LineBudget::LineBudget(qsizetype line_length)
    : start_wall_ns_(wall_ns()), start_cpu_ns_(cpu_ns()),
      budget_ns_(qint64((LINE_BUDGET_FLOOR_MS * 1e6) + LINE_BUDGET_US_PER_CHARACTER * 1e3 * double(line_length)))
{
}

LineBudget LineBudget::of_milliseconds(double milliseconds)
{
    LineBudget budget;
    budget.start_wall_ns_ = wall_ns();
    budget.start_cpu_ns_ = cpu_ns();
    budget.budget_ns_ = qint64(milliseconds * 1e6);
    return budget;
}

bool LineBudget::spent()
{
    if (spent_)
        return true;
    // The steady clock is cheap to read and never behind the processor time: only once it has
    // passed the budget is the processor time asked for.
    if (wall_ns() - start_wall_ns_ < budget_ns_)
        return false;
    spent_ = cpu_ns() - start_cpu_ns_ >= budget_ns_;
    return spent_;
}

std::optional<RulePattern> RulePattern::compile(const QString& expression, QString* error)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.utf16()), PCRE2_SIZE(expression.size()),
                                         PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_USE_OFFSET_LIMIT, &code,
                                         &offset, nullptr);
    if (!compiled) {
        if (error) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, 256);
            *error = QStringLiteral("%1 at offset %2")
                         .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(message)))
                         .arg(qulonglong(offset));
        }
        return std::nullopt;
    }
    // Without JIT (not built for this processor) the interpreter runs, bounded the same way.
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
    RulePattern pattern;
    pattern.code_ = std::shared_ptr<pcre2_real_code_16>(compiled, [](pcre2_code* c) { pcre2_code_free(c); });
    return pattern;
}

RulePattern::Outcome RulePattern::for_each_match(const QString& line, LineBudget& budget,
                                                 const std::function<void(qsizetype, qsizetype)>& found) const
{
    if (!code_)
        return Outcome::Done;
    MatchState& state = match_state();
    const auto subject = reinterpret_cast<PCRE2_SPTR>(line.utf16());
    const qsizetype length = line.size();
    std::uint32_t newline = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_NEWLINE, &newline);
    const bool crlf = newline == PCRE2_NEWLINE_ANYCRLF || newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY;

    auto run = [&](qsizetype offset, qsizetype last_start, std::uint32_t options) {
        pcre2_set_offset_limit(state.context, PCRE2_SIZE(last_start));
        int rc = pcre2_match(code_.get(), subject, PCRE2_SIZE(length), PCRE2_SIZE(offset), options, state.data,
                             state.context);
        // The JIT stack has a fixed top; the interpreter keeps its backtracking on the heap, bounded
        // by the heap limit.
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(code_.get(), subject, PCRE2_SIZE(length), PCRE2_SIZE(offset), options | PCRE2_NO_JIT,
                             state.data, state.context);
        return rc;
    };
    // A place inside a surrogate pair is no place to start.
    auto step = [&](qsizetype offset) {
        ++offset;
        if (offset < length && line.at(offset).isLowSurrogate() && line.at(offset - 1).isHighSurrogate())
            ++offset;
        return offset;
    };

    // Only the first call checks the line's UTF-16, as QRegularExpression does.
    std::uint32_t check = 0;
    qsizetype offset = 0;
    bool previous_empty = false;
    while (offset <= length) {
        if (budget.spent())
            return Outcome::OutOfTime;
        int rc = 0;
        if (previous_empty) {
            rc = run(offset, offset, check | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (rc == PCRE2_ERROR_NOMATCH) {
                previous_empty = false;
                const qsizetype before = offset;
                offset = step(offset);
                if (crlf && offset < length && line.at(before) == QLatin1Char('\r') && line.at(offset) == QLatin1Char('\n'))
                    ++offset;
                continue;
            }
        } else {
            const qsizetype last_start = std::min(length, offset + RULE_MATCH_WINDOW - 1);
            rc = run(offset, last_start, check);
            if (rc == PCRE2_ERROR_NOMATCH) {
                if (last_start >= length)
                    return Outcome::Done;
                check = PCRE2_NO_UTF_CHECK;
                offset = last_start;
                offset = step(offset);
                continue;
            }
        }
        check = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
            || rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
            return Outcome::Limited;
        // A line that is no valid UTF-16 (a lone surrogate) matches nothing.
        if (rc < 0)
            return Outcome::Done;
        const PCRE2_SIZE* places = pcre2_get_ovector_pointer(state.data);
        const qsizetype start = qsizetype(places[0]);
        const qsizetype end = qsizetype(places[1]);
        found(start, end);
        previous_empty = start == end;
        // \K in a lookahead can end a match before its start; never step back.
        offset = std::max(end, offset);
    }
    return Outcome::Done;
}

}  // namespace tavri
