/*
 * Finds and replaces text with regular expressions, plain queries being escaped into one first.
 * make_pattern() compiles the query; find_next() uses the result for a single match, while
 * replace_all() passes it to find_replacements() and then builds the new text in one pass with
 * apply_replacements(). Replacements are worked out against the unchanged text, so inserted text
 * is never searched again.
 */
#include "textsearch.h"

#include <algorithm>

namespace tavri {

SearchPattern make_pattern(const QString& query, SearchOptions options)
{
    SearchPattern pattern;
    if (query.isEmpty())
        return pattern;
    // The whole-word wrapper below uses a non-capturing group: it keeps both lookarounds applied
    // to every branch of a query such as "a|b", and leaves the numbering of the query's own groups
    // unchanged for "$1".
    QString source = options.regular_expression ? query : QRegularExpression::escape(query);
    // Not part of a longer word, whatever the query's own ends are: "(?<!\w)" rather than "\b",
    // which would ask a query ending in "-" to be followed by a letter.
    if (options.whole_word)
        source = QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(source);
    // Multiline lets "^" and "$" match at each line break; Unicode properties make "\w" cover
    // letters beyond ASCII, which the whole-word test depends on.
    QRegularExpression::PatternOptions flags =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!options.match_case)
        flags |= QRegularExpression::CaseInsensitiveOption;
    pattern.expression = QRegularExpression(source, flags);
    if (!pattern.expression.isValid()) {
        pattern.error = QStringLiteral("%1 (at %2)")
                            .arg(pattern.expression.errorString())
                            .arg(pattern.expression.patternErrorOffset());
        return pattern;
    }
    pattern.expression.optimize();
    return pattern;
}

QString expand_replacement(const QRegularExpressionMatch& match, const QString& replacement, bool regular_expression)
{
    if (!regular_expression)
        return replacement;
    QString out;
    out.reserve(replacement.size());
    const qsizetype size = replacement.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = replacement[i];
        if (c == u'\\' && i + 1 < size) {
            const QChar next = replacement[i + 1];
            // Other pairs are not escapes: "\d" falls through and keeps its backslash.
            if (next == u'n' || next == u't' || next == u'\\') {
                out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        if (c != u'$' || i + 1 >= size) {
            out += c;
            continue;
        }
        const QChar next = replacement[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += match.captured(0);
            ++i;
        } else if (next.isDigit() && next.unicode() < 128) {
            // Two digits when such a group exists, as "$12" with twelve groups; otherwise one.
            int group = next.digitValue();
            // Counts the digits consumed after "$". With one group, "$12" gives 12, which is too
            // high, so group 1 is inserted and the "2" follows as plain text.
            qsizetype used = 1;
            if (i + 2 < size && replacement[i + 2].unicode() < 128 && replacement[i + 2].isDigit()) {
                const int two = group * 10 + replacement[i + 2].digitValue();
                if (two <= match.regularExpression().captureCount()) {
                    group = two;
                    used = 2;
                }
            }
            // "$0" is the whole match. A number beyond the last group stays literal: only "$" is
            // written here, and the next rounds copy the digits.
            if (group <= match.regularExpression().captureCount()) {
                out += match.captured(group);
                i += used;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<Replacement> find_replacements(const QString& text, const SearchPattern& pattern,
                                           const QString& replacement, bool regular_expression)
{
    std::vector<Replacement> found;
    if (!pattern.is_valid() || pattern.expression.pattern().isEmpty())
        return found;
    // Matches come left to right without overlap, the order apply_replacements() needs.
    QRegularExpressionMatchIterator it = pattern.expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found.push_back({match.capturedStart(0), match.capturedLength(0),
                         expand_replacement(match, replacement, regular_expression)});
    }
    return found;
}

QString apply_replacements(const QString& text, const std::vector<Replacement>& replacements)
{
    QString out;
    qsizetype grown = 0;
    for (const Replacement& r : replacements)
        grown += r.text.size() - r.length;
    out.reserve(text.size() + std::max<qsizetype>(grown, 0));
    // End of the source text already copied. Replacing "\d+" by "#" in "a1b22" moves it 0, 2, 5
    // and gives "a#b#"; unsorted or overlapping entries would make the slice length negative.
    qsizetype at = 0;
    for (const Replacement& r : replacements) {
        out += QStringView(text).sliced(at, r.start - at);
        out += r.text;
        at = r.start + r.length;
    }
    out += QStringView(text).sliced(at);
    return out;
}

ReplaceResult replace_all(const QString& text, const QString& query, SearchOptions options, const QString& replacement)
{
    const SearchPattern pattern = make_pattern(query, options);
    const std::vector<Replacement> replacements =
        find_replacements(text, pattern, replacement, options.regular_expression);
    // An invalid pattern or an empty query also ends here, with the text unchanged and a count of
    // 0.
    if (replacements.empty())
        return {text, 0};
    return {apply_replacements(text, replacements), static_cast<qsizetype>(replacements.size())};
}

Match find_next(const QString& text, const SearchPattern& pattern, qsizetype from, bool wrap)
{
    if (!pattern.is_valid() || pattern.expression.pattern().isEmpty())
        return {};
    from = std::clamp<qsizetype>(from, 0, text.size());
    // Passing an offset instead of a slice lets lookbehind see the character before the starting
    // point.
    QRegularExpressionMatch match = pattern.expression.match(text, from);
    if (!match.hasMatch() && wrap && from > 0)
        match = pattern.expression.match(text, 0);
    if (!match.hasMatch())
        return {};
    return {match.capturedStart(0), match.capturedLength(0)};
}

}  // namespace tavri
