#pragma once
// Facts that the program keeps about one line of a document, on the line's text block.
//
// A text block holds one user-data object, so every per-line fact lives in this one class
// rather than each part attaching its own object or claiming the block's single integer state.
#include <QTextBlock>
#include <QTextBlockUserData>

namespace tavri {

class LineData : public QTextBlockUserData {
public:
    // The formatting pass that last formatted the line; 0 when none did (see LazyFormatter).
    int formatted_pass = 0;

    // The line's data, or nothing when the line has none yet or carries another kind of data.
    static LineData* find(const QTextBlock& block);
    // The line's data, made when the line has none; nothing when the line carries another kind
    // of data, which is left in place.
    static LineData* of(QTextBlock block);
};

}  // namespace tavri
