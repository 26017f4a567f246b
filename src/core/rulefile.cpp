/*
 * Turns the text of a highlight rule file into compiled rules and word lists, and lays those rules
 * over a line to give its format ranges. Text is cut into entries, each entry into an expression
 * and JSON parameters, and one bad entry costs only itself: it becomes a message and parsing goes
 * on. Parsed files are kept in a cache shared under a mutex, while the line formatter works only
 * on what it is passed. The last functions turn entries into editable rows and back, using the
 * same cut as the parser so that both see the same two halves.
 */
#include "rulefile.h"

#include "fileops.h"
#include "jsontext.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <cmath>
#include <vector>

namespace tavri {

QString remove_line_breaks(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}

QStringList rule_file_entries(const QString& text)
{
    // Breaks go first, so an entry may run over several lines. The cut knows nothing of JSON or
    // expressions: a ";" inside either ends the entry there. Splitting gives at least one piece
    // even for empty text, so there is always a last one to remove: "a = {};b" gives the single
    // entry "a = {}".
    QStringList pieces = remove_line_breaks(text).split(QLatin1Char(';'));
    // The last piece is followed by no ";": it is no entry.
    pieces.removeLast();
    return pieces;
}

std::optional<EntryParts> split_entry(const QString& entry)
{
    static const QString separator = QStringLiteral(" = ");
    // Searching from the end lets the expression itself hold " = ": "x = y = {}" gives "x = y" and
    // "{}".
    const qsizetype at = entry.lastIndexOf(separator);
    if (at < 0)
        return std::nullopt;
    return EntryParts{entry.left(at), entry.mid(at + separator.size())};
}

namespace {

// Truth as the rule files mean it: false, 0, null and empty values are false.
bool truthy(const Json& value)
{
    // Only emptiness counts for a string, so "false" and "0" in quotes are true.
    switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return false;
    }
}

// "tab" and "complete" count only for a value equal to 1: 1, 1.0 or true.
bool equals_one(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() == 1;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() == 1;
    case Json::value_t::number_float: return value.get<double>() == 1.0;
    default: return false;
    }
}

std::optional<int> whole_number_in(const Json& value, int low, int high)
{
    // The test is on the JSON type, not the value: 3 passes, while 3.0 is a float and is refused.
    if (!value.is_number_integer())
        return std::nullopt;
    // An unsigned number too large for the signed type comes out negative here, so it still fails
    // the range check as long as `low` is not negative; the callers pass 0.
    const std::int64_t number = value.get<std::int64_t>();
    if (number < low || number > high)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<QColor> colour(const Json& value)
{
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        return std::nullopt;
    // The fourth channel starts at 255, so a list of three gives an opaque colour.
    int channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto channel = whole_number_in(value[i], 0, 255);
        if (!channel)
            return std::nullopt;
        channels[i] = *channel;
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

// Qt's weight scale runs from 1 to 1000; a number counts by its whole part, a text by its digits.
std::optional<int> weight(const Json& value)
{
    double number = 0;
    if (value.is_number()) {
        // The fraction is dropped before the range check: 1000.9 counts as 1000 and passes, 0.5
        // counts as 0 and is refused.
        number = std::trunc(value.get<double>());
    } else if (value.is_string()) {
        const QString text = json_utf8_text(value.get<std::string>());
        // Nine digits at most keep the value within an int, so the conversion below cannot
        // overflow. Leading zeros are allowed: "0400" gives 400.
        if (text.isEmpty() || text.size() > 9)
            return std::nullopt;
        for (const QChar ch : text)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return std::nullopt;
        number = text.toInt();
    } else {
        return std::nullopt;
    }
    // Written as a negated range so that a NaN, which fails both comparisons, would be refused as
    // well.
    if (!(number >= 1 && number <= 1000))
        return std::nullopt;
    return static_cast<int>(number);
}

QString json_shown(const Json& value)
{
    return QString::fromUtf8(write_json(value));
}

// Applies one key to `result`; false (with a reason) when its value cannot be used.
bool apply_key(const std::string& key, const Json& value, RuleParameters& result, QString* error)
{
    // Returns false so that a branch can report the reason and leave in one statement.
    auto bad = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1 %2 is not %3").arg(json_utf8_text(key), json_shown(value),
                                                            QLatin1String(what));
        return false;
    };
    QTextCharFormat& format = result.format;
    if (key == "foreground" || key == "background" || key == "underline_color") {
        const auto c = colour(value);
        if (!c)
            return bad("a list of three or four integers from 0 to 255");
        if (key == "foreground")
            format.setForeground(*c);
        else if (key == "background")
            format.setBackground(*c);
        else
            format.setUnderlineColor(*c);
    } else if (key == "weight") {
        const auto w = weight(value);
        if (!w)
            return bad("a weight from 1 to 1000");
        format.setFontWeight(*w);
    } else if (key == "italic") {
        format.setFontItalic(truthy(value));
    } else if (key == "underline") {
        format.setFontUnderline(truthy(value));
    } else if (key == "underline_style") {
        const auto style = whole_number_in(value, 0, 7);
        if (!style)
            return bad("an underline style from 0 to 7");
        format.setUnderlineStyle(static_cast<QTextCharFormat::UnderlineStyle>(*style));
    } else if (key == "tab") {
        result.tab = result.tab || equals_one(value);
    } else if (key == "complete") {
        result.complete = result.complete || equals_one(value);
    }
    // A key that matches no branch ends up here too: it is ignored and does not make the entry
    // fail.
    return true;
}

}  // namespace

std::optional<RuleParameters> parse_rule_parameters(const QString& parameters, QString* error)
{
    QString reason;
    const auto json = parse_json(parameters.toUtf8(), &reason);
    if (!json) {
        if (error)
            *error = QStringLiteral("the parameters are not JSON (%1)").arg(reason);
        return std::nullopt;
    }
    if (!json->is_object()) {
        if (error)
            *error = QStringLiteral("the parameters are not a JSON object");
        return std::nullopt;
    }
    // A key given twice already stands once, at its first place, with its last value.
    RuleParameters result;
    // The first unusable value ends the loop and drops the whole entry, so formats already set
    // from earlier keys are discarded with `result`.
    for (const auto& [key, value] : json->items())
        if (!apply_key(key, value, result, error))
            return std::nullopt;
    return result;
}

QRegularExpression compile_rule_expression(const QString& expression)
{
    QRegularExpression regex(expression, QRegularExpression::MultilineOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    // Asks for the pattern to be compiled now rather than at its first match. An invalid
    // expression is still returned, so the caller has to check `isValid()`.
    regex.optimize();
    return regex;
}

RuleSet parse_rule_text(const QString& text, const QString& file_name)
{
    RuleSet set;
    // Maps an expression to its index in `set.mapping`. Rules are only appended, so an index stays
    // right once stored.
    QHash<QString, qsizetype> place;
    const QStringList entries = rule_file_entries(text);
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const QString& entry = entries[n];
        auto skip = [&](const QString& reason) {
            // Entries are numbered from 1. An entry over 80 characters is cut to 77 plus three
            // dots, which keeps the shown text at 80.
            set.problems.append(QStringLiteral("%1: entry %2 skipped (%3): %4")
                                    .arg(file_name)
                                    .arg(n + 1)
                                    .arg(entry.size() > 80 ? entry.left(77) + QStringLiteral("...") : entry, reason));
        };
        const auto parts = split_entry(entry);
        if (!parts) {
            skip(QStringLiteral("it has no \" = \""));
            continue;
        }
        QString error;
        // Parameters are checked before the expression is looked up, so a repeated entry with bad
        // parameters leaves the earlier rule as it was.
        const auto parameters = parse_rule_parameters(parts->parameters, &error);
        if (!parameters) {
            skip(error);
            continue;
        }
        // With entries A, B, A the mapping holds A then B, A carrying the format of the third
        // entry. The order matters because later rules paint over earlier ones. The known
        // expression is not compiled again.
        const auto known = place.constFind(parts->expression);
        if (known != place.constEnd()) {
            // The rule keeps its first place and takes the later format.
            set.mapping[*known].format = parameters->format;
        } else {
            QString invalid;
            std::optional<RulePattern> pattern = RulePattern::compile(parts->expression, &invalid);
            if (!pattern) {
                skip(QStringLiteral("the expression is invalid: %1").arg(invalid));
                continue;
            }
            // The size is taken before the append, so it is the index the new rule is about to
            // get.
            place.insert(parts->expression, set.mapping.size());
            set.mapping.append(Rule{parts->expression, std::move(*pattern), parameters->format});
        }
        // Words come from a plain cut at "|", with no regard to expression syntax: "if|else" gives
        // "if" and "else". This runs for repeated expressions too, so their words can be listed
        // more than once.
        if (parameters->tab)
            set.tab_words += parts->expression.split(QLatin1Char('|'));
        if (parameters->complete)
            set.complete_words += parts->expression.split(QLatin1Char('|'));
    }
    return set;
}

RuleSet read_rule_file(const QString& path)
{
    QString error;
    const std::optional<QByteArray> data = read_regular_file(path, MAX_OWN_FILE_SIZE, &error);
    if (!data) {
        RuleSet set;
        set.problems.append(QStringLiteral("Cannot read the rule file %1: %2").arg(path, error));
        return set;
    }
    const QString text = QString::fromLocal8Bit(*data);
    // Every tab of a language reads the same file, and compiling its expressions costs more than
    // the rest of opening a small file: the rules parsed from the same text are shared.
    static QMutex mutex;
    // Keyed by path, with the text the rules were parsed from. The file is read on every call and
    // its text compared, so an edited file is parsed again and replaces its old entry; a failed
    // read leaves the cache untouched.
    static QHash<QString, std::pair<QString, RuleSet>> parsed;
    // Held through the parse as well, so a second thread asking for the same file waits and then
    // finds the finished rules. The file is read before the lock is taken.
    QMutexLocker lock(&mutex);
    if (const auto found = parsed.constFind(path); found != parsed.constEnd() && found->first == text)
        return found->second;
    RuleSet set = parse_rule_text(text, path);
    parsed.insert(path, {text, set});
    return set;
}

QString long_line_message(int line)
{
    return QStringLiteral("Line %1 is too long to highlight; it is shown without colours").arg(line);
}

QString slow_rule_message(int line)
{
    return QStringLiteral("A highlight rule takes too long on line %1; part of the line is shown without colours")
        .arg(line);
}

QList<QTextLayout::FormatRange> line_formats(const QList<Rule>& mapping, const QString& line, bool* cut)
{
    QList<QTextLayout::FormatRange> ranges;
    if (line.isEmpty() || mapping.isEmpty())
        return ranges;
    // Which rule formats each character; a later rule's match replaces an earlier one's.
    std::vector<int> owner(static_cast<std::size_t>(line.size()), -1);
    // One budget serves all the rules of the line, so time spent by one rule is gone for those
    // after it.
    LineBudget budget(line.size());
    for (qsizetype r = 0; r < mapping.size(); ++r) {
        // `end` is exclusive, so an empty match paints nothing. Characters painted before a rule
        // was stopped keep its format.
        const auto outcome = mapping[r].pattern.for_each_match(line, budget, [&](qsizetype start, qsizetype end) {
            for (qsizetype i = start; i < end; ++i)
                owner[static_cast<std::size_t>(i)] = static_cast<int>(r);
        });
        if (outcome != RulePattern::Outcome::Done && cut)
            *cut = true;
        // Only running out of time ends the loop; after any other incomplete outcome the next rule
        // still gets its turn.
        if (outcome == RulePattern::Outcome::OutOfTime)
            break;
    }
    static const QTextCharFormat no_format;
    qsizetype i = 0;
    const qsizetype length = line.size();
    while (i < length) {
        // Collects the run of characters with the same owner. If rule 0 matches all of "abcd" and
        // rule 1 matches "bc", the owners are 0 1 1 0 and the runs are "a", "bc" and "d".
        const int rule = owner[static_cast<std::size_t>(i)];
        qsizetype end = i + 1;
        while (end < length && owner[static_cast<std::size_t>(end)] == rule)
            ++end;
        const QTextCharFormat& format = rule < 0 ? no_format : mapping[rule].format;
        // A rule with an empty format still owns its characters: it blanks out what earlier rules
        // gave there and yields no range.
        if (format != no_format) {
            // Two different rules can have equal formats, so neighbouring runs may still need
            // joining. The position check keeps ranges apart when an unformatted gap lies between
            // them.
            if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == i
                && ranges.last().format == format)
                ranges.last().length += end - i;
            else
                ranges.append(QTextLayout::FormatRange{static_cast<int>(i), static_cast<int>(end - i), format});
        }
        i = end;
    }
    return ranges;
}

MakerRow maker_row(const QString& expression, const QString& parameters)
{
    // The braces must be the very first and last characters; "{}" becomes an empty field that is
    // still marked as braced.
    const bool braced = parameters.size() >= 2 && parameters.startsWith(QLatin1Char('{'))
                        && parameters.endsWith(QLatin1Char('}'));
    return MakerRow{expression, braced ? parameters.mid(1, parameters.size() - 2) : parameters, true, braced};
}

MakerRow maker_row(const QString& entry)
{
    if (const auto parts = split_entry(entry))
        return maker_row(parts->expression, parts->parameters);
    // The row is marked as braced so that parameters typed into it later are written as " =
    // {...}".
    return MakerRow{entry, QString(), false, true};
}

QString maker_entry(const MakerRow& row)
{
    // Both conditions are needed: an entry "x = " also has empty parameters, but it is separated
    // and must keep its " = " when written back.
    if (!row.separated && row.parameters.isEmpty())
        return row.expression;
    if (!row.braced)
        return row.expression + QStringLiteral(" = ") + row.parameters;
    return row.expression + QStringLiteral(" = {") + row.parameters + QLatin1Char('}');
}

QString maker_file_text(const QList<MakerRow>& rows, const QString& line_end)
{
    QString text;
    // With a line feed or carriage return as `line_end` the text reads back as the same entries,
    // since the parser removes those breaks before it cuts.
    for (const MakerRow& row : rows)
        text += maker_entry(row) + QLatin1Char(';') + line_end;
    return text;
}

}  // namespace tavri
