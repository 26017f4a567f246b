#pragma once
// The editor's key rules: indentation with spaces, Return with carried indentation, bracket and
// quote pairing, Backspace over pairs and indentation steps, stepping over closing characters.
// A pure function of the text around the caret, so every rule is tested without a widget.
#include <QString>
#include <QStringList>

namespace tavri {

// Everything the rules look at when a key arrives.
struct KeyState {
    // The editor's plain text (a no-break space may stand for a space). An excerpt will do when
    // it starts at a line start at or before the selection's line (for Return) or at least 16
    // characters before the selection or at its line's start (for every other key), and ends at
    // least one character after the selection or after the line break that follows the
    // selection's last line (or at the true end of the text): the rules look no further.
    QString text;
    // Where the text cursor stands, and the other end of the selection (equal without one).
    int position = 0;
    int anchor = 0;
    // Width of one indentation step, in spaces.
    int tab_size = 4;
    // The key code (Qt::Key); modifiers are deliberately not part of the rules.
    int key = 0;
    // The completer is on and its current completion is longer than its non-empty prefix.
    bool completion_ready = false;
    // Words after which Return indents one more step.
    QStringList tab_words;
};

// What the editor should do with the key.
struct KeyEdit {
    enum class Kind {
        Standard,          // no rule applies: the editor's own handling
        AcceptCompletion,  // Tab takes the completer's current completion
        Replace,           // replace [from, to) by `insert`, then put the caret at `caret`
        MoveRight,         // type nothing; one step right, or to the far end of a selection
    };
    Kind kind = Kind::Standard;
    int from = 0;
    int to = 0;
    QString insert;
    // The caret afterwards, in the text as it is after the edit; nothing stays selected.
    int caret = 0;
};

// True for the keys that some rule looks at; every other key always gets the standard handling.
bool key_has_rule(int key);

// The edit that the key rules make of `state`.
KeyEdit edit_for_key(const KeyState& state);

}  // namespace tavri
