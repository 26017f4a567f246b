#pragma once
// Shows the conflict blocks a merge wrote into a file: in the tab's text, each block's marker
// lines in the conflict colour and its two sides faintly tinted, followed as the user edits
// (a moment after the last key) until no block remains.
#include <QObject>

class EditorTab;
class QTimer;

class ConflictHighlight : public QObject {
    Q_OBJECT

public:
    // Follows `tab` for as long as it lives.
    explicit ConflictHighlight(EditorTab* tab);

    // The pause after the last change before the blocks are looked for again.
    static constexpr int DELAY_MS = 150;

    // Looks for the blocks now.
    void mark_blocks();

private:
    EditorTab* tab_;
    QTimer* timer_;
    bool shown_ = false;
};
