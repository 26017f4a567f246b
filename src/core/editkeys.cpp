#include "editkeys.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace tavri {

namespace {

constexpr QChar LINE_BREAK = u'\n';
constexpr QChar NO_BREAK_SPACE = QChar(0x00A0);

// The plain text shows a no-break space as a space, so the rules treat it as one.
bool is_space(QChar c)
{
    return c == u' ' || c == NO_BREAK_SPACE;
}

QString spaces(int count)
{
    return QString(std::max(count, 0), u' ');
}

// The text around the caret, in the terms the rules use.
class Caret {
public:
    explicit Caret(const KeyState& state) : s_(state) {}

    int position() const { return s_.position; }
    int from() const { return std::min(s_.position, s_.anchor); }
    int to() const { return std::max(s_.position, s_.anchor); }
    bool has_selection() const { return s_.position != s_.anchor; }
    QString selected() const { return s_.text.mid(from(), to() - from()); }
    bool at_text_end() const { return s_.position >= s_.text.size(); }

    std::optional<QChar> before() const
    {
        if (s_.position <= 0 || s_.position > s_.text.size())
            return std::nullopt;
        return s_.text.at(s_.position - 1);
    }
    std::optional<QChar> after() const
    {
        if (s_.position < 0 || s_.position >= s_.text.size())
            return std::nullopt;
        return s_.text.at(s_.position);
    }
    // The character that follows the selection (or the caret), if any.
    std::optional<QChar> after_selection() const
    {
        if (to() >= s_.text.size())
            return std::nullopt;
        return s_.text.at(to());
    }
    // The text from the start of the caret's line up to the caret.
    QString line_part() const
    {
        const int start = s_.position == 0 ? 0 : s_.text.lastIndexOf(LINE_BREAK, s_.position - 1) + 1;
        return s_.text.mid(start, s_.position - start);
    }

private:
    const KeyState& s_;
};

// The white space that starts `line_part`, or all of it when it holds nothing else.
QString indentation_of(const QString& line_part)
{
    int n = 0;
    while (n < line_part.size() && line_part.at(n).isSpace())
        ++n;
    return line_part.left(n);
}

KeyEdit replace(int from, int to, const QString& insert, int caret_offset)
{
    KeyEdit edit;
    edit.kind = KeyEdit::Kind::Replace;
    edit.from = from;
    edit.to = to;
    edit.insert = insert;
    edit.caret = from + caret_offset;
    return edit;
}

// One step right as a text cursor takes it: a selection is given up at its far end instead.
KeyEdit move_right(const Caret& caret)
{
    KeyEdit edit;
    edit.kind = KeyEdit::Kind::MoveRight;
    edit.caret = caret.has_selection() ? caret.to() : caret.position() + 1;
    return edit;
}

KeyEdit standard()
{
    return {};
}

// The selection (or nothing) put between `open` and `close`, the caret before `close`.
KeyEdit wrap(const Caret& caret, QChar open, QChar close)
{
    const QString inner = caret.selected();
    return replace(caret.from(), caret.to(), open + inner + close, 1 + inner.size());
}

KeyEdit indent_selection(const Caret& caret, int tab_size)
{
    QString inner = caret.selected();
    inner.replace(LINE_BREAK, LINE_BREAK + spaces(tab_size));
    const QString insert = spaces(tab_size) + inner;
    return replace(caret.from(), caret.to(), insert, insert.size());
}

bool is_pair(QChar open, QChar close)
{
    static const QString pairs[] = {QStringLiteral("()"), QStringLiteral("[]"), QStringLiteral("{}"),
                                    QStringLiteral("<>"), QStringLiteral("''"), QStringLiteral("\"\"")};
    return std::any_of(std::begin(pairs), std::end(pairs),
                       [&](const QString& pair) { return pair.at(0) == open && pair.at(1) == close; });
}

std::optional<KeyEdit> backspace(const Caret& caret, const QString& text, int tab_size)
{
    const auto before = caret.before();
    const auto after = caret.after();
    if (before && after && is_pair(*before, *after))
        return replace(caret.position() - 1, caret.position() + 1, QString(), 0);
    const int start = caret.position() - tab_size;
    if (!caret.has_selection() && start >= 0) {
        const QStringView run = QStringView(text).mid(start, tab_size);
        if (std::all_of(run.begin(), run.end(), is_space))
            return replace(start, caret.position(), QString(), 0);
    }
    return std::nullopt;
}

// The spaces that a bracket case adds after the carried indentation. Measured from the start of
// the line, so an indented line keeps its closing bracket under the line's start, aligns one
// column past the opening bracket, or stays at its own indentation.
QString bracket_case(const QString& line_part, const QString& indentation, QChar next, int tab_size)
{
    static const QString opens = QStringLiteral("([{<");
    static const QString closes = QStringLiteral(")]}>");
    const int last_kind = opens.indexOf(line_part.back());
    if (last_kind >= 0 && closes.at(last_kind) == next)
        return spaces(tab_size) + LINE_BREAK + indentation;
    const int kind = closes.indexOf(next);
    if (kind < 0 || !line_part.contains(opens.at(kind)))
        return QString();
    if (next == u')' || next == u'}')
        return spaces(line_part.indexOf(opens.at(kind)) + 1 - indentation.size());
    return QString();
}

bool starts_with_tab_word(const QString& line_part, const QStringList& tab_words)
{
    static const QRegularExpression first_word(QStringLiteral("\\b\\S+\\b"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = first_word.match(line_part);
    return match.hasMatch() && tab_words.contains(match.captured(0));
}

KeyEdit new_line(const Caret& caret, const KeyState& state)
{
    const QString line_part = caret.line_part();
    const QString indentation = indentation_of(line_part);
    QString insert = LINE_BREAK + indentation;
    const auto next = caret.after_selection();
    if (!line_part.isEmpty() && next)
        insert += bracket_case(line_part, indentation, *next, state.tab_size);
    if (starts_with_tab_word(line_part, state.tab_words))
        insert += spaces(state.tab_size);
    return replace(caret.from(), caret.to(), insert, insert.size());
}

// A quote pairs around a selection, or before a space, a line break or the end of the text.
bool quote_pairs(const Caret& caret)
{
    if (caret.has_selection() || caret.at_text_end())
        return true;
    const QChar after = *caret.after();
    return is_space(after) || after == LINE_BREAK;
}

bool inside_pair(const Caret& caret, QChar open, QChar close)
{
    return caret.before() == open && caret.after() == close;
}

}  // namespace

bool key_has_rule(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Backspace:
    case Qt::Key_ParenLeft:
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
    case Qt::Key_Less:
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
    case Qt::Key_ParenRight:
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return true;
    default:
        return false;
    }
}

KeyEdit edit_for_key(const KeyState& state)
{
    const Caret caret(state);
    const int tab_size = std::max(state.tab_size, 1);
    switch (state.key) {
    case Qt::Key_Tab:
        if (state.completion_ready) {
            KeyEdit edit;
            edit.kind = KeyEdit::Kind::AcceptCompletion;
            return edit;
        }
        return indent_selection(caret, tab_size);
    case Qt::Key_Return:
        return new_line(caret, state);
    case Qt::Key_Backspace:
        return backspace(caret, state.text, tab_size).value_or(standard());
    case Qt::Key_ParenLeft:
        return wrap(caret, u'(', u')');
    case Qt::Key_BracketLeft:
        return wrap(caret, u'[', u']');
    case Qt::Key_BraceLeft:
        return wrap(caret, u'{', u'}');
    case Qt::Key_Less:
        return caret.has_selection() ? wrap(caret, u'<', u'>') : standard();
    case Qt::Key_Apostrophe:
        if (quote_pairs(caret))
            return wrap(caret, u'\'', u'\'');
        return inside_pair(caret, u'\'', u'\'') ? move_right(caret) : standard();
    case Qt::Key_QuoteDbl:
        if (quote_pairs(caret))
            return wrap(caret, u'"', u'"');
        return inside_pair(caret, u'"', u'"') ? move_right(caret) : standard();
    case Qt::Key_ParenRight:
        return inside_pair(caret, u'(', u')') ? move_right(caret) : standard();
    case Qt::Key_BracketRight:
        return inside_pair(caret, u'[', u']') ? move_right(caret) : standard();
    case Qt::Key_BraceRight:
        return inside_pair(caret, u'{', u'}') ? move_right(caret) : standard();
    default:
        return standard();
    }
}

}  // namespace tavri
