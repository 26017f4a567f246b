/*
 * Checks what edit_for_key decides for a key press, without an editor widget. A row of
 * key_rules_data holds the text before and after as marked strings; state_from turns the first
 * into a KeyState, and outcome applies the returned edit and writes the result in the same
 * notation, so one string comparison covers both text and caret. Results of the kinds Standard and
 * AcceptCompletion compare as fixed words instead. The later tests cover what the table cannot
 * vary, such as an empty list of tab words.
 */
#include "editkeys.h"

#include <QTest>

using namespace tavri;

namespace {

// A text with "|" where the cursor stands and "^" where the selection's other end is.
KeyState state_from(const QString& marked, int key, int tab_size = 4)
{
    // The marked text must hold one "|", so neither mark can occur as an ordinary character. For
    // "ab^cd\nef|" the marks are at 2 and 8; removing "^" moves the cursor to 7, giving anchor 2
    // and position 7 in "abcd\nef".
    KeyState state;
    state.key = key;
    state.tab_size = tab_size;
    QString text = marked;
    const int anchor_mark = text.indexOf(u'^');
    int position = text.indexOf(u'|');
    if (anchor_mark >= 0) {
        text.remove(anchor_mark, 1);
        if (anchor_mark < position)
            --position;
    }
    text.remove(position, 1);
    int anchor = anchor_mark < 0 ? position : anchor_mark;
    // An anchor behind the cursor shifts when "|" is removed: in "|ab^" it goes from 3 to 2, the
    // end of "ab".
    if (anchor_mark >= 0 && anchor_mark > position)
        --anchor;
    state.text = text;
    state.position = position;
    state.anchor = anchor;
    return state;
}

// The outcome as a marked text, or the name of the kind when the text is left to others.
QString outcome(const KeyState& state, const KeyEdit& edit)
{
    switch (edit.kind) {
    case KeyEdit::Kind::Standard:
        return QStringLiteral("standard");
    case KeyEdit::Kind::AcceptCompletion:
        return QStringLiteral("accept completion");
    case KeyEdit::Kind::MoveRight:
        // Here the text stays as it was and only the caret moves, to an index in the old text.
        return QString(state.text).insert(edit.caret, u'|');
    case KeyEdit::Kind::Replace:
        break;
    }
    QString text = state.text;
    // The caret of a replacement counts in the text after the edit, so it is marked only once the
    // text has been replaced.
    text.replace(edit.from, edit.to - edit.from, edit.insert);
    return text.insert(edit.caret, u'|');
}

const QStringList PYTHON_TAB_WORDS = QStringLiteral("class|def|for|while|if|elif|else|try|except|finally|with|match|case")
                                         .split(u'|');

}  // namespace

class TestEditKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void key_rules_data()
    {
        // The column names and types must match the QFETCH calls in key_rules, which look them up
        // by name.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("tab_size");
        QTest::addColumn<bool>("completion_ready");
        QTest::addColumn<QString>("after");

        const int T = Qt::Key_Tab, R = Qt::Key_Return, B = Qt::Key_Backspace;
        // The values must be streamed in the order of the columns above, which differs from the
        // parameter order here: the expected text comes last so that tab size and completion can
        // have defaults.
        auto row = [](const char* name, const QString& before, int key, const QString& after, int tab = 4,
                      bool ready = false) { QTest::newRow(name) << before << key << tab << ready << after; };

        // Tab: completion first, otherwise spaces (and after each line break of a selection).
        row("1a tab accepts a pending completion", "pr|", T, "accept completion", 4, true);
        row("1b tab inserts a step", "ab|c", T, "ab    |c");
        row("1b tab size 2", "|x", T, "  |x", 2);
        // Spaces go in at the selection's start and after each line break inside it: three steps
        // of 4 move the caret from 5 to 17.
        row("1b three whole lines", "^a\nb\nc|", T, "    a\n    b\n    c|");
        // The first step goes in at column 2, where the selection starts, not at the start of its
        // line.
        row("1b selection from mid-line", "ab^cd\nef|", T, "ab    cd\n    ef|");
        // The caret ends behind the text even though it stood at the front of the selection.
        row("1b caret at selection start", "|ab^", T, "    ab|");

        // Return: carried indentation, bracket cases, tab words.
        row("2 plain", "abc|", R, "abc\n|");
        row("2 carries indentation", "    abc|", R, "    abc\n    |");
        row("2 only white space", "   |", R, "   \n   |");
        // The indentation comes from the line where the selection starts, and the selected "bc" is
        // dropped.
        row("2 replaces selection", "  a^bc|d", R, "  a\n  |d");
        row("2 splits text", "ab|cd", R, "ab\n|cd");
        // The caret lands in front of the closing bracket, not on the indented line between the
        // two.
        row("2a parens at column 0", "f(|)", R, "f(\n    \n|)");
        row("2a square", "x = [|]", R, "x = [\n    \n|]");
        row("2a braces", "{|}", R, "{\n    \n|}");
        row("2a angle", "<|>", R, "<\n    \n|>");
        row("2a indented keeps closing under line start", "    f(|)", R, "    f(\n        \n    |)");
        row("2a tab size 2", "  f(|)", R, "  f(\n    \n  |)", 2);
        // The parenthesis is at column 5, so the new line gets 6 spaces.
        row("2b aligns after first paren", "print(a, |)", R, "print(a, \n      |)");
        row("2b indented one past the paren", "    print(a, |)", R, "    print(a, \n          |)");
        // The outer parenthesis at column 1 sets the alignment, giving 2 spaces; the inner pair is
        // already closed but would not count anyway, as the first one wins.
        row("2b first paren counts", "f(g(a), |)", R, "f(g(a), \n  |)");
        // Square brackets, unlike parentheses and braces, do not align: the new line just keeps
        // the indentation of the old one.
        row("2c square at column 0", "x = [1, |]", R, "x = [1, \n|]");
        row("2c indented keeps indentation", "    x = [1, |]", R, "    x = [1, \n    |]");
        row("2d braces align after brace", "d = {1: 2, |}", R, "d = {1: 2, \n     |}");
        row("2d indented", "  d = {1, |}", R, "  d = {1, \n       |}");
        row("2e angle indented", "  <a b|>", R, "  <a b\n  |>");
        row("2 bracket needs the partner next", "f(a|x", R, "f(a\n|x");
        row("2 line break next is no partner", "f(|\n)", R, "f(\n|\n)");
        // The partner is looked for behind the selection, which is removed, so this gives the same
        // result as "f(|)".
        row("2 bracket after selection", "f(|ab^)", R, "f(\n    \n|)");
        row("2 empty line part has no bracket case", "|)", R, "\n|)");
        row("4 tab word def", "def f(x):|", R, "def f(x):\n    |");
        row("4 tab word else", "    else:|", R, "    else:\n        |");
        row("4 while directly followed by paren", "while(x):|", R, "while(x):\n|");
        // The word "while" is in the list, but a parenthesis touching it prevents the extra step;
        // the colon after "else" above does not.
        row("4 while with space", "while x:|", R, "while x:\n    |");
        row("4 word must match exactly", "define:|", R, "define:\n|");
        // Compared with "f(|)" at column 0, the tab word moves the closing bracket in by one step,
        // while the line between stays at 4 spaces.
        row("4 tab word indents closing bracket line", "if f(|)", R, "if f(\n    \n    |)");

        // Backspace: empty pairs, then whole indentation steps.
        row("3 parens", "(|)", B, "|");
        row("3 square", "a[|]b", B, "a|b");
        row("3 braces", "{|}", B, "|");
        row("3 angle", "<|>", B, "|");
        row("3 single quotes", "'|'", B, "|");
        row("3 double quotes", "\"|\"", B, "|");
        // The caret is at 1 and the selection covers ")xy". The empty pair goes, but "xy"
        // survives, where an ordinary Backspace would delete the whole selection.
        row("3 selection dropped, its text stays", "(|)xy^", B, "|xy");
        row("3 paren and other", "(|x", B, "standard");
        row("4 four spaces", "a\n    |", B, "a\n|");
        row("4 eight spaces take one step", "        |x", B, "    |x");
        // Fewer spaces than a full step are left to the ordinary Backspace, which takes one
        // character.
        row("4 three spaces", "   |", B, "standard");
        // Two no-break and two ordinary spaces together make one step of 4.
        row("4 no-break spaces count", QString("\u00a0\u00a0  |"), B, "|");
        row("4 not across a line break", "  \n  |", B, "standard");
        row("4 not with a selection", "    ^a|", B, "standard");
        row("4 tab size 2", "x  |", B, "x|", 2);
        row("start of text", "|)", B, "standard");

        // Opening brackets always pair; "<" only around a selection.
        row("5 paren", "a|", Qt::Key_ParenLeft, "a(|)");
        row("5 paren wraps", "^word|", Qt::Key_ParenLeft, "(word|)");
        row("6 square wraps backwards selection", "|word^", Qt::Key_BracketLeft, "[word|]");
        row("7 brace", "|", Qt::Key_BraceLeft, "{|}");
        row("8 angle wraps", "^a|", Qt::Key_Less, "<a|>");
        row("8 angle alone", "a|", Qt::Key_Less, "standard");

        // Quotes pair around a selection, at the end, before a space or a line break.
        row("9 at end", "x = |", Qt::Key_Apostrophe, "x = '|'");
        row("9 before space", "|  ", Qt::Key_Apostrophe, "'|'  ");
        row("9 before line break", "|\nx", Qt::Key_Apostrophe, "'|'\nx");
        row("9 before no-break space", QString("|\u00a0"), Qt::Key_Apostrophe, QString("'|'\u00a0"));
        row("9 wraps", "^ab|c", Qt::Key_Apostrophe, "'ab|'c");
        row("9 before letter", "|x", Qt::Key_Apostrophe, "standard");
        row("10 at end", "|", Qt::Key_QuoteDbl, "\"|\"");
        row("10 before letter", "|x", Qt::Key_QuoteDbl, "standard");

        // Closing characters step over the partner of an empty pair only.
        row("11 steps over", "(|)", Qt::Key_ParenRight, "()|");
        row("11 filled pair types", "(a|)", Qt::Key_ParenRight, "standard");
        row("11 at end", "(|", Qt::Key_ParenRight, "standard");
        row("12 steps over", "[|]", Qt::Key_BracketRight, "[]|");
        row("13 steps over", "{|}", Qt::Key_BraceRight, "{}|");
        // The selection runs from 1 to 3, and the caret goes to 3 instead of stepping to 2.
        row("13 selection ends at its far end", "{|}a^", Qt::Key_BraceRight, "{}a|");
        // With the selection running from 0 to 2, its far end is the caret itself, so the caret
        // stays in front of the bracket.
        row("11 selection before the caret collapses", "^x(|)", Qt::Key_ParenRight, "x(|)");
        row("14 steps over", "'|'", Qt::Key_Apostrophe, "''|");
        row("15 steps over", "\"|\"", Qt::Key_QuoteDbl, "\"\"|");
        // One quote before the caret with nothing after it is no empty pair, so the key inserts a
        // new pair rather than stepping over.
        row("14 at end pairs again", "'|", Qt::Key_Apostrophe, "''|'");
        row("> alone", "<|>", Qt::Key_Greater, "standard");

        // Everything else.
        row("16 letter", "a|", Qt::Key_A, "standard");
        // Qt reports the keypad's Enter as a key separate from Key_Return, and the bracket rule
        // applies to the latter only.
        row("16 keypad enter", "f(|)", Qt::Key_Enter, "standard");
        row("16 backtab", "    |", Qt::Key_Backtab, "standard");
    }

    void key_rules()
    {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(int, tab_size);
        QFETCH(bool, completion_ready);
        QFETCH(QString, after);
        KeyState state = state_from(before, key, tab_size);
        state.completion_ready = completion_ready;
        // Each row runs with the Python words, including the rows that expect no extra
        // indentation.
        state.tab_words = PYTHON_TAB_WORDS;
        QCOMPARE(outcome(state, edit_for_key(state)), after);
    }

    // Leaves tab_words unset, so the line that gains 4 spaces in the table gets a plain line break
    // here.
    void tab_words_need_a_highlighter()
    {
        KeyState state = state_from("def f():|", Qt::Key_Return);
        QCOMPARE(outcome(state, edit_for_key(state)), QString("def f():\n|"));
    }

    void completion_ready_only_matters_for_tab()
    {
        KeyState state = state_from("ab|", Qt::Key_Return);
        state.completion_ready = true;
        QCOMPARE(outcome(state, edit_for_key(state)), QString("ab\n|"));
    }

    void excerpt_gives_the_same_edit_as_the_whole_text()
    {
        // The editor hands over only the caret's lines; the rules must not look further.
        const KeyState whole = state_from("x = (1\n    f(|)\nrest", Qt::Key_Return);
        const KeyState part = state_from("    f(|)\n", Qt::Key_Return);
        const KeyEdit a = edit_for_key(whole), b = edit_for_key(part);
        QCOMPARE(a.insert, b.insert);
        QCOMPARE(a.from - 7, b.from);
        QCOMPARE(a.caret - 7, b.caret);
    }

    // The keys refused here are also ones for which the table expects "standard".
    void rule_keys()
    {
        QVERIFY(key_has_rule(Qt::Key_Tab));
        QVERIFY(key_has_rule(Qt::Key_QuoteDbl));
        QVERIFY(!key_has_rule(Qt::Key_Enter));
        QVERIFY(!key_has_rule(Qt::Key_Greater));
        QVERIFY(!key_has_rule(Qt::Key_A));
    }
};

// No application object is created, so the rules tested here must work without one.
QTEST_APPLESS_MAIN(TestEditKeys)
#include "test_editkeys.moc"
