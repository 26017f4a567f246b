// The editor's key rules over random text, caret, selection and key.
// Input: tab size, key, flags, caret and anchor, tab words, then the text.
// Checks: no crash; an edit replaces a range inside the text and leaves the caret inside the
// edited text; the same key on an excerpt of the text, cut as the rules promise to be content
// with, gives the same edit.
#include "editkeys.h"
#include "fuzzsupport.h"

#include <Qt>

using namespace tavri;

namespace {

bool same_edit(const KeyEdit& a, const KeyEdit& b, int shift)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind != KeyEdit::Kind::Replace)
        return true;
    return a.from == b.from + shift && a.to == b.to + shift && a.insert == b.insert && a.caret == b.caret + shift;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    static const int keys[] = {Qt::Key_Tab,        Qt::Key_Return,     Qt::Key_Backspace,  Qt::Key_ParenLeft,
                               Qt::Key_BracketLeft, Qt::Key_BraceLeft,  Qt::Key_Less,       Qt::Key_Apostrophe,
                               Qt::Key_QuoteDbl,   Qt::Key_ParenRight, Qt::Key_BracketRight, Qt::Key_BraceRight,
                               Qt::Key_Greater,    Qt::Key_Enter,      Qt::Key_A,          Qt::Key_Space};
    fuzz::Input input(data, size);
    KeyState state;
    state.tab_size = int(input.below(9));
    state.key = keys[input.below(sizeof keys / sizeof *keys)];
    const uint8_t flags = input.byte();
    state.completion_ready = flags & 1;
    const unsigned caret = input.below(65536), anchor = input.below(65536);
    state.tab_words = QString::fromUtf8(input.until('\0')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    state.text = QString::fromUtf8(input.rest());
    // Spaces are sometimes no-break spaces, as a document's text may hold them.
    if (flags & 2)
        state.text.replace(QLatin1Char(' '), QChar(0x00a0));
    const int length = int(state.text.size());
    state.position = int(caret % unsigned(length + 1));
    state.anchor = flags & 4 ? state.position : int(anchor % unsigned(length + 1));

    const KeyEdit edit = edit_for_key(state);
    if (!key_has_rule(state.key))
        FUZZ_CHECK(edit.kind == KeyEdit::Kind::Standard, state.text);
    if (edit.kind == KeyEdit::Kind::Replace) {
        FUZZ_CHECK(0 <= edit.from && edit.from <= edit.to && edit.to <= length, state.text);
        const int after = length - (edit.to - edit.from) + int(edit.insert.size());
        FUZZ_CHECK(0 <= edit.caret && edit.caret <= after, state.text);
    }

    // The excerpt: from the latest start the rules allow to the earliest end.
    const int first = std::min(state.position, state.anchor), last = std::max(state.position, state.anchor);
    // lastIndexOf from -1 would search from the end of the text, not find nothing.
    const int line_start = first == 0 ? 0 : int(state.text.lastIndexOf(QLatin1Char('\n'), first - 1) + 1);
    int from = line_start;
    if (state.key != Qt::Key_Return && state.key != Qt::Key_Enter)
        from = std::max(line_start, first - 16);
    const int to = std::min(length, last + 1);
    KeyState excerpt = state;
    excerpt.text = state.text.mid(from, to - from);
    excerpt.position -= from;
    excerpt.anchor -= from;
    const KeyEdit part = edit_for_key(excerpt);
    FUZZ_CHECK(same_edit(edit, part, from),
               QStringLiteral("key %1 at %2/%3 in %4: whole text gives %5 %6-%7 \"%8\" caret %9, excerpt from %10 gives "
                              "%11 %12-%13 \"%14\" caret %15")
                   .arg(state.key)
                   .arg(state.position)
                   .arg(state.anchor)
                   .arg(state.text)
                   .arg(int(edit.kind))
                   .arg(edit.from)
                   .arg(edit.to)
                   .arg(edit.insert)
                   .arg(edit.caret)
                   .arg(from)
                   .arg(int(part.kind))
                   .arg(part.from)
                   .arg(part.to)
                   .arg(part.insert)
                   .arg(part.caret));
    return 0;
}
