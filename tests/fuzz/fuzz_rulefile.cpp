// The rule-file reader and the per-line formatter it drives.
// Input: rule-file text, a NUL, then lines to format, one per line feed.
// Checks: no crash; every entry is kept or reported; the ranges of a line lie inside it, in
// order, without overlap or empty runs; unless a rule was cut off, the formats are those that
// QRegularExpression's matches give; the highlight maker writes every entry back unchanged.
#include "fuzzsupport.h"
#include "rulefile.h"

#include <QHash>
#include <QRegularExpression>

using namespace tavri;

namespace {

// An expression compiled for the model, kept across inputs: compiling (with JIT) is the model's
// cost, not the reader's, and the same expressions come back in most inputs.
const QRegularExpression& model_expression(const QString& expression)
{
    static QHash<QString, QRegularExpression> compiled;
    if (compiled.size() > 4096)
        compiled.clear();
    auto it = compiled.constFind(expression);
    if (it == compiled.constEnd())
        it = compiled.insert(expression, compile_rule_expression(expression));
    return *it;
}

// The formats the rules give when matched with QRegularExpression: the plain model.
QList<int> model_owners(const QList<Rule>& mapping, const QString& line)
{
    QList<int> owner(line.size(), -1);
    for (qsizetype r = 0; r < mapping.size(); ++r) {
        auto matches = model_expression(mapping[r].expression).globalMatch(line);
        while (matches.hasNext()) {
            const auto match = matches.next();
            for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i)
                owner[i] = int(r);
        }
    }
    return owner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    fuzz::Input input(data, size);
    const QString text = QString::fromUtf8(input.until('\0'));
    const RuleSet set = parse_rule_text(text, QStringLiteral("fuzz.hl"));

    const QStringList entries = rule_file_entries(text);
    FUZZ_CHECK(set.mapping.size() + set.problems.size() <= entries.size(), text);
    for (const QString& entry : entries)
        FUZZ_CHECK(maker_entry(maker_row(entry)) == entry, entry);

    const QStringList lines = QString::fromUtf8(input.rest()).split(QLatin1Char('\n'));
    // A few lines: each may take its whole time budget.
    for (qsizetype n = 0; n < std::min<qsizetype>(lines.size(), 4); ++n) {
        const QString& line = lines[n];
        bool cut = false;
        const auto ranges = line_formats(set.mapping, line, &cut);
        QList<int> shown(line.size(), -1);
        int end = 0;
        for (const auto& range : ranges) {
            FUZZ_CHECK(range.start >= end && range.length > 0 && range.start + range.length <= line.size(), line);
            end = range.start + range.length;
        }
        if (cut || line.size() > 256)
            continue;
        // The same line with QRegularExpression: the same characters carry a format, and two
        // characters carry the same format exactly when the model gives them the same one.
        const QList<int> owner = model_owners(set.mapping, line);
        static const QTextCharFormat none;
        auto format_at = [&](qsizetype i) -> QTextCharFormat {
            for (const auto& range : ranges)
                if (i >= range.start && i < range.start + range.length)
                    return range.format;
            return none;
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QTextCharFormat expected = owner[i] < 0 ? none : set.mapping[owner[i]].format;
            FUZZ_CHECK(format_at(i) == expected, QStringLiteral("character %1 of %2").arg(i).arg(line));
        }
    }
    return 0;
}
