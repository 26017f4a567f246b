// Long lines held as pieces, against a plain model: one QString of the text.
// Input: the piece sizes, then operations (insert text at a place, remove a range, undo, redo).
// Checks after every step: the document's text, its number of lines, and for places in the text
// the line they are on and the way back from a document place, all as the model has them.
#include "fuzzsupport.h"
#include "linepieces.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace tavri;

namespace {

// What a text document makes of inserted text: like QTextCursor::insertText, insert_lines begins
// a block at "\r\n", "\r", U+2029 and the frame marks U+FDD0 and U+FDD1, so each is one line
// break in the document's text (a file's text is loaded with these already made "\n"; a pasted
// one keeps them).
QString model_text(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (char16_t c : {u'\r', char16_t(QChar::ParagraphSeparator), u'\xfdd0', u'\xfdd1'})
        text.replace(QChar(c), QLatin1Char('\n'));
    return text;
}

void check(const QTextDocument& document, const QString& model, fuzz::Input& input)
{
    const QString text = document_text(document);
    FUZZ_CHECK(text == model, QStringLiteral("document \"%1\", model \"%2\"").arg(text, model));
    FUZZ_CHECK(text_length(document) == model.size(), model);
    FUZZ_CHECK(line_count(document) == model.count(QLatin1Char('\n')) + 1, model);
    for (int n = 0; n < 3; ++n) {
        const int place = int(input.below(unsigned(model.size() + 1)));
        const int at = document_position(document, place);
        FUZZ_CHECK(text_position(document, at) == place, QStringLiteral("place %1 in \"%2\"").arg(place).arg(model));
        FUZZ_CHECK(text_position(document, document_position(document, place, true)) == place, model);
        const int line = int(model.left(place).count(QLatin1Char('\n')));
        FUZZ_CHECK(line_number(document.findBlock(at)) == line, QStringLiteral("place %1 in \"%2\"").arg(place).arg(model));
        FUZZ_CHECK(line_block(document, line).position() <= at, model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setup();
    fuzz::Input input(data, size);
    QTextDocument document;
    PieceSizes sizes;
    sizes.length = 1 + int(input.below(6));
    sizes.limit = sizes.length + int(input.below(12));
    set_piece_sizes(document, sizes);
    QString model;
    QList<QString> undo, redo;
    for (int step = 0; step < 24 && !input.empty(); ++step) {
        const unsigned kind = input.below(8);
        QTextCursor cursor(&document);
        if (kind < 4) {
            const int place = int(input.below(unsigned(model.size() + 1)));
            const QString insert = QString::fromUtf8(input.until('\x01'));
            if (insert.isEmpty())
                continue;
            cursor.setPosition(document_position(document, place));
            cursor.beginEditBlock();
            insert_lines(cursor, insert);
            cursor.endEditBlock();
            undo.append(model);
            redo.clear();
            model.insert(place, model_text(insert));
        } else if (kind < 6) {
            int from = int(input.below(unsigned(model.size() + 1))), to = int(input.below(unsigned(model.size() + 1)));
            if (from > to)
                std::swap(from, to);
            if (from == to)
                continue;
            cursor.setPosition(document_position(document, from));
            cursor.setPosition(document_position(document, to, true), QTextCursor::KeepAnchor);
            cursor.beginEditBlock();
            remove_selection(cursor);
            cursor.endEditBlock();
            undo.append(model);
            redo.clear();
            model.remove(from, to - from);
        } else if (kind == 6) {
            if (undo.isEmpty())
                continue;
            document.undo();
            redo.append(model);
            model = undo.takeLast();
        } else {
            if (redo.isEmpty())
                continue;
            document.redo();
            undo.append(model);
            model = redo.takeLast();
        }
        check(document, model, input);
    }
    return 0;
}
