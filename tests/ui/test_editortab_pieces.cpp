// Long lines held as pieces: saved, edited and moved through as the one line they are.
#include "editortab_fixture.h"

// Checks that a long line, held in the document as several blocks, behaves as one line in text,
// numbering, keys, clipboard, undo and saved bytes. Tests at full size use the built-in piece
// length; the others set tiny pieces with set_piece_sizes() and then call reload(), because the
// text is split as it is loaded. Results are compared through document_text(), line_count(),
// line_number() and column_number(), which leave the breaks between pieces out. The last test runs
// random keys on a split and an unsplit tab side by side and takes the unsplit one as the
// reference.
class TestEditorTabPieces : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    // A line far too long to lay out at once is held in pieces; the file never sees them.
    void a_very_long_line_is_saved_as_one_line_data()
    {
        // The two lengths take the two ways of loading, since a long line can also be cut by the
        // border of a slice.
        QTest::addColumn<int>("length");
        QTest::newRow("read at once") << 120000;
        QTest::newRow("read in slices") << 600000;
    }

    void a_very_long_line_is_saved_as_one_line()
    {
        QFETCH(int, length);
        // Four lines: "head", the long one, "tail" and the empty one after the last line break.
        // More than four blocks then prove that the long line is split.
        const QByteArray data = "head\n" + long_line_bytes(length) + "\ntail\n";
        auto tab = open(QStringLiteral("long.txt"), data);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QVERIFY(tab->document()->blockCount() > 4);
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tab->document_text().toUtf8(), data);
        QVERIFY(!tab->is_unsaved());
        // The gutter is as wide as for four short lines: pieces take no number.
        QCOMPARE(tab->line_number_area_width(), open(QStringLiteral("four.txt"), "a\nb\nc\nd")->line_number_area_width());
        QTextCursor cursor = tab->textCursor();
        // The end of the document is the empty last line, so the "x" follows the final line break
        // and the file should be the old bytes plus one.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), data + "x");
    }

    // Keys at the seams between pieces act on the characters a user sees beside the caret.
    void keys_at_piece_breaks_edit_the_line_as_written()
    {
        // The offsets below serve for bytes and for characters alike, which holds as long as the
        // long line has one byte for each character.
        const QByteArray line = long_line_bytes(120000);
        QByteArray expected = "head\n" + line + "\ntail";
        auto tab = open(QStringLiteral("keys.txt"), expected);
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        const int piece = tavri::LINE_PIECE_LENGTH;
        // Block numbers count pieces: 0 is "head", 1 to 3 are the first three pieces of the long
        // line. With at_end the caret goes behind the block's last character, otherwise before its
        // first.
        auto caret_to = [&tab](int block, bool at_end) {
            QTextCursor cursor(tab->document()->findBlockByNumber(block));
            if (at_end)
                cursor.movePosition(QTextCursor::EndOfBlock);
            tab->setTextCursor(cursor);
        };

        caret_to(2, false);  // the start of the line's second piece
        QTest::keyClick(tab.get(), Qt::Key_Backspace);
        // The long line starts at 5, after "head\n", so the last character of its first piece is
        // at 5 + piece - 1. Backspace has to remove that one and not merely the break between the
        // blocks, which would leave the text unchanged.
        expected.remove(5 + piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::column_number(tab->textCursor()), piece - 1);
        QVERIFY(tab->textCursor().atBlockStart());  // the caret keeps its row

        caret_to(3, true);  // the end of a piece in the middle of the line
        QTest::keyClick(tab.get(), Qt::Key_Delete);
        // Delete at the end of the third piece takes the first character of the fourth. The line
        // is already one shorter from the Backspace, hence 3 * piece - 1.
        expected.remove(5 + 3 * piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QVERIFY(tab->textCursor().atBlockEnd());

        QTextCursor middle(tab->document()->findBlockByNumber(4));
        middle.setPosition(middle.position() + 10);
        tab->setTextCursor(middle);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        // The fourth block still starts at 3 * piece - 1 in the line, as the Delete took a
        // character after that place; the caret is ten further on.
        const int split = 5 + 3 * piece - 1 + 10;
        expected.insert(split, '\n');
        QCOMPARE(tab->document_text().toUtf8(), expected);
        // There were three lines before Return. Line numbers count from 0, so the second half of
        // the split line is number 2.
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tavri::line_number(tab->textCursor().block()), 2);
        QCOMPARE(tavri::column_number(tab->textCursor()), 0);

        // Copy across pieces gives the line's characters; pasting lines into a piece splits it.
        QTextCursor selection(tab->document()->findBlockByNumber(1));
        // Block 1 starts at 5, so the selection starts at 10. Block 3 starts at 5 + 2 * piece - 1
        // after the Backspace, and seven more gives 2 * piece + 11; the selection is thus 2 *
        // piece + 1 long.
        selection.setPosition(selection.position() + 5);
        selection.setPosition(tab->document()->findBlockByNumber(3).position() + 7, QTextCursor::KeepAnchor);
        tab->setTextCursor(selection);
        tab->copy();
        // Two breaks between pieces lie inside the selection, and neither may reach the clipboard
        // as a line break.
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), expected.mid(10, 2 * piece + 1));
        QApplication::clipboard()->setText(QStringLiteral("A\nB"));
        tab->paste();
        expected.replace(10, 2 * piece + 1, "A\nB");
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::line_count(*tab->document()), 5);

        // How many undo steps the edits made is left open; what counts is that the last one brings
        // back the loaded text, which also makes the tab saved again.
        while (tab->document()->isUndoAvailable())
            tab->undo();
        QCOMPARE(tab->document_text().toUtf8(), "head\n" + line + "\ntail");
        QVERIFY(!tab->is_unsaved());
    }

    // Keys in a line held as pieces (here of 10 characters, for lines over 20) act as on the
    // unsplit line: no line break gained or lost, the key rules reading the line as written.
    void keys_in_long_lines_act_as_on_one_line_data()
    {
        // In keys, spaces part the strokes and "*2" repeats one. The column is where the caret
        // must end, counted in the whole line and not in its piece.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("column");
        // Each word takes eight characters and a space, so words start at 0, 9, 18 and so on,
        // while pieces break at 10, 20, 30. The second word, from 9 to 17, therefore runs across
        // the first break.
        const QString a = word_line(60);
        const QString tail = QStringLiteral("line one\nline two\n") + a;
        // Two Shift+Down from the start of "line two" pass that line and then the first row of the
        // long one, ending at its column 10. What is left is "line one" and the long line from 10
        // on.
        const QString kept = QStringLiteral("line one\n") + a.mid(10);
        QTest::newRow("selection from a line start into a later row, deleted")
            << tail << "Ctrl+Home Down Shift+Down*2 Delete" << kept << 0;
        QTest::newRow("the same, typed over") << tail << "Ctrl+Home Down Shift+Down*2 Q" << QStringLiteral("line one\nQ") + a.mid(10) << 1;
        QTest::newRow("the same, cut") << tail << "Ctrl+Home Down Shift+Down*2 Ctrl+X" << kept << 0;
        // Copying and pasting over the same selection must give back the same text; the caret ends
        // behind the pasted part, at column 10 of the long line.
        QTest::newRow("the same, pasted over") << tail << "Ctrl+Home Down Shift+Down*2 Ctrl+C Ctrl+V"
                                               << tail << 10;
        QTest::newRow("the same, made backwards") << tail << "Ctrl+Home Down*3 Shift+Up*2 Delete" << kept << 0;
        QTest::newRow("first row of a long line, deleted") << QStringLiteral("x\n") + a << "Ctrl+Home Down Shift+Down Delete"
                                                           << QStringLiteral("x\n") + a.mid(10) << 0;
        // Sixty characters make six rows, so Shift+Up from the start of "next" reaches column 50.
        // Deleting takes the last row and the real line break, and "next" joins at 50.
        QTest::newRow("a piece's end to the next line's start, deleted")
            << a + QStringLiteral("\nnext") << "Ctrl+End Home Shift+Up Delete" << a.left(50) + QStringLiteral("next")
            << 50;
        const QString indented = a.left(7) + QStringLiteral("    ") + a.mid(7);
        // The selection from 7 to 14 touches two blocks but one line, so Tab puts in a single
        // indentation at its start and not one for each block. The end moves from 14 to 18.
        QTest::newRow("tab over a selection across a break") << a << "Ctrl+Home Right*7 Shift+Right*7 Tab" << indented << 18;
        QTest::newRow("wrapped across a break")
            << a << "Ctrl+Home Right*7 Shift+Right*7 (" << a.left(7) + u'(' + a.mid(7, 7) + u')' + a.mid(14) << 15;
        QTest::newRow("quoted across a break")
            << a << "Ctrl+Home Right*7 Shift+Right*7 \"" << a.left(7) + u'"' + a.mid(7, 7) + u'"' + a.mid(14) << 15;
        // The caret is at a break, and the digit after it is in the next piece. It still has to be
        // seen, since a quote before a letter or digit is typed alone.
        QTest::newRow("quote before a digit at a break")
            << a << "Ctrl+Home Right*10 '" << a.left(10) + u'\'' + a.mid(10) << 11;
        // The indentation is in the first piece only, so Return in a later piece has to look back
        // to the start of the line to find its four spaces.
        const QString condition = QStringLiteral("    if x == [") + a + QStringLiteral("]:");
        QTest::newRow("return at the end of an indented long line")
            << condition << "Ctrl+End Return" << condition + QStringLiteral("\n    ") << 4;
        QTest::newRow("return in a later row") << condition << "Ctrl+Home Right*25 Return"
                                               << condition.left(25) + QStringLiteral("\n    ") + condition.mid(25) << 4;
        // The opening parenthesis is several pieces before the caret. The new line still gets six
        // spaces, the width of "print(".
        const QString call = QStringLiteral("print(") + a + u')';
        QTest::newRow("return before the closing parenthesis of a long call")
            << call << "Ctrl+End Left Return" << call.left(call.size() - 1) + QStringLiteral("\n      )") << 6;
        // The four spaces fill columns 8 to 11, two on each side of the break at 10. One Backspace
        // at 12 must take all four and end at 8.
        const QString spaced = a.left(8) + QStringLiteral("    ") + a.mid(12);
        QTest::newRow("backspace over an indentation step across a break")
            << spaced << "Ctrl+Home Right*12 Backspace" << a.left(8) + a.mid(12) << 8;
        // The parentheses are at 9 and 10, so the caret between them is at a break and each is in
        // a different block.
        const QString pair = a.left(9) + QStringLiteral("()") + a.mid(11);
        QTest::newRow("backspace in a pair across a break") << pair << "Ctrl+Home Right*10 Backspace" << a.left(9) + a.mid(11) << 9;
        QTest::newRow("closing parenthesis steps over its partner across a break") << pair << "Ctrl+Home Right*10 )" << pair << 11;
        // Typing over the whole line leaves one short line, and no break of the old pieces may
        // stay behind as an empty line.
        QTest::newRow("a whole long line selected and typed over")
            << a << "Ctrl+A X Return Y" << QStringLiteral("X\nY") << 1;
        // The "e" is at 9 and its accent at 10, where a piece would normally end. Ten Right keys
        // pass nine letters and then both units as one step, so the caret is at 11 and "Q" takes
        // it to 12.
        const QString cluster = QString(9, u'x') + QStringLiteral("e\u0301") + a;
        QTest::newRow("a grapheme cluster at a break stays whole")
            << cluster << "Ctrl+Home Right*10 Q" << cluster.left(11) + u'Q' + cluster.mid(11) << 12;
        // The character takes two UTF-16 units, at 9 and 10, and is passed in one step. Delete
        // after the "Q" removes the unit that stood at 11, so the rest goes on from 12.
        const QString pair_of_halves = QString(9, u'x') + QStringLiteral("\U0001F600") + a;
        QTest::newRow("a character outside the basic plane at a break")
            << pair_of_halves << "Ctrl+Home Right*10 Q Delete" << pair_of_halves.left(11) + u'Q' + pair_of_halves.mid(12) << 12;
        // Ten steps from 5 must reach 15: the break at 10 has two block positions but may not cost
        // a key of its own.
        QTest::newRow("one stop at a break") << a << "Ctrl+Home Right*5 Shift+Right*10 Delete" << a.left(5) + a.mid(15) << 5;
        // From 25, Shift+End selects to column 60 and not to the row's end at 30, and Home goes
        // back to 0 and not to 20.
        QTest::newRow("home and end go to the line's ends")
            << a << "Ctrl+Home Right*25 Shift+End Delete Home Q" << u'Q' + a.left(25) << 1;
        // From 13, Ctrl+Left goes back over the break to 9, and Shift+Ctrl+Right selects to the
        // next word at 18.
        QTest::newRow("a word across a break is one word")
            << a << "Ctrl+Home Right*13 Ctrl+Left Shift+Ctrl+Right Delete" << a.left(9) + a.mid(18) << 9;
        QTest::newRow("ctrl+backspace takes the whole word") << a << "Ctrl+Home Right*17 Ctrl+Backspace"
                                                              << a.left(9) + a.mid(17) << 9;
        QTest::newRow("ctrl+delete takes the whole word") << a << "Ctrl+Home Right*9 Ctrl+Delete" << a.left(9) + a.mid(18) << 9;
    }
    void keys_in_long_lines_act_as_on_one_line()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, column);
        auto tab = open(QStringLiteral("pieces.txt"), text.toUtf8());
        // The order matters: the text was already loaded with the usual sizes, and reload() splits
        // it anew by the small ones.
        tavri::set_piece_sizes(*tab->document(), {20, 10});
        tab->reload();
        // Without this check a row could pass on an unsplit line and prove nothing about pieces.
        QVERIFY(tab->document()->blockCount() > tavri::line_count(*tab->document()));
        // No break between pieces falls inside a grapheme cluster.
        for (QTextBlock block = tab->document()->firstBlock(); block.isValid(); block = block.next()) {
            // A block that starts a line of its own, or one with an empty neighbour, has no two
            // characters that a break could part.
            if (!tavri::continues_line(block) || block.text().isEmpty() || block.previous().text().isEmpty())
                continue;
            // The two texts are joined so that the finder sees the characters on both sides; the
            // break is then at the length of the first.
            const QString around = block.previous().text() + block.text();
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
            finder.setPosition(block.previous().text().size());
            QVERIFY(finder.isAtBoundary());
        }
        press(tab.get(), keys);
        QCOMPARE(tab->document_text(), expected);
        QCOMPARE(tavri::column_number(tab->textCursor()), column);
        QCOMPARE(tavri::line_count(*tab->document()), int(expected.count(u'\n')) + 1);
        // The line number must equal the count of real line breaks before the caret.
        // text_position() turns the document position, which counts breaks between pieces too,
        // into a place in the text.
        QCOMPARE(tavri::line_number(tab->textCursor().block()), int(expected.left(tavri::text_position(*tab->document(), tab->textCursor().position())).count(u'\n')));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), expected.toUtf8());
    }

    // A double click selects a word that runs across a break between pieces whole.
    void double_click_selects_a_word_across_a_break()
    {
        auto tab = open(QStringLiteral("click.txt"), word_line(60).toUtf8());
        tavri::set_piece_sizes(*tab->document(), {20, 10});
        tab->reload();
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        QTextCursor inside(tab->document()->findBlockByNumber(1));
        // Block 1 starts at column 10, so the click lands on column 13. The word starts at 9, in
        // the block before, and its first letter is what a selection kept to one block would lose.
        inside.setPosition(inside.position() + 3);
        // cursorRect() gives viewport coordinates, so the click is sent to the viewport and not to
        // the tab.
        const QPoint at = tab->cursorRect(inside).center();
        QTest::mouseDClick(tab->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(tavri::selected_text(tab->textCursor()), QStringLiteral("k0000001"));
    }

    // Long seeded runs of keys go to a tab that holds its long lines as tiny pieces and to one
    // that holds every line whole; after every step both hold the same text, caret and selection.
    void pieces_edit_as_the_unsplit_line_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 3000;
    }
    void pieces_edit_as_the_unsplit_line()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        // All random choices of a run come from this one generator, so a seed repeats its run
        // exactly. An added or removed draw changes all the steps after it.
        QRandomGenerator random(seed);
        // Words, brackets, indentation, grapheme clusters and characters outside the basic plane.
        const QStringList words = {QStringLiteral("k0000111"), QStringLiteral("if x == ["), QStringLiteral("]:"),
                                   QStringLiteral("    "), QStringLiteral("(a, b)"), QStringLiteral("\"'"),
                                   QStringLiteral("e\u0301"), QStringLiteral("\U0001F600"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                                   QStringLiteral(" "), QStringLiteral("x.y"), QStringLiteral("{}"), QStringLiteral("<>")};
        auto random_text = [&](int parts, bool breaks) {
            QString text;
            for (int i = 0; i < parts; ++i) {
                text += words[random.bounded(words.size())];
                // Where breaks are allowed, one part in eight on average is followed by a line
                // break.
                if (breaks && random.bounded(8) == 0)
                    text += u'\n';
            }
            return text;
        };
        QString start;
        // Four lines of one to seven parts, as the upper bound is not included, then a last one of
        // six parts without a line break at its end.
        for (int line = 0; line < 4; ++line)
            start += random_text(random.bounded(1, 8), false) + u'\n';
        start += random_text(6, false);
        write_file(file(QStringLiteral("twin.py")), start.toUtf8());
        EditorTab whole(file(QStringLiteral("twin.py")));
        EditorTab pieces(file(QStringLiteral("twin.py")));
        // The first limit is too high to be reached, so this tab does not split its lines. The
        // other splits lines over 8 characters into pieces of 3, which puts a break near almost
        // any edit.
        tavri::set_piece_sizes(*whole.document(), {std::numeric_limits<int>::max(), 1000});
        tavri::set_piece_sizes(*pieces.document(), {8, 3});
        pieces.reload();
        QVERIFY(pieces.document()->blockCount() > whole.document()->blockCount());

        // Keys as a keyboard sends them; Qt::Key_unknown with text types the text.
        struct Key {
            int key;
            Qt::KeyboardModifiers modifiers;
            // Empty for keys that act as commands, so that a shortcut such as Ctrl+X does not
            // carry a letter to type.
            QString text;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers control = Qt::ControlModifier;
        // Shift+Tab is listed as Key_Backtab, the key Qt reports for it. Each entry is equally
        // likely to be drawn.
        const QList<Key> keys = {
            {Qt::Key_Return, none, QStringLiteral("\r")}, {Qt::Key_Tab, none, QStringLiteral("\t")},
            {Qt::Key_Backtab, shift, QString()}, {Qt::Key_Backspace, none, QString()},
            {Qt::Key_Delete, none, QString()}, {Qt::Key_Backspace, control, QString()},
            {Qt::Key_Delete, control, QString()}, {Qt::Key_Left, none, QString()},
            {Qt::Key_Right, none, QString()}, {Qt::Key_Left, shift, QString()},
            {Qt::Key_Right, shift, QString()}, {Qt::Key_Left, control, QString()},
            {Qt::Key_Right, control, QString()}, {Qt::Key_Left, control | shift, QString()},
            {Qt::Key_Right, control | shift, QString()}, {Qt::Key_Home, none, QString()},
            {Qt::Key_End, none, QString()}, {Qt::Key_Home, shift, QString()},
            {Qt::Key_End, shift, QString()}, {Qt::Key_A, control, QString()},
            {Qt::Key_ParenLeft, none, QStringLiteral("(")}, {Qt::Key_ParenRight, none, QStringLiteral(")")},
            {Qt::Key_BracketLeft, none, QStringLiteral("[")}, {Qt::Key_BracketRight, none, QStringLiteral("]")},
            {Qt::Key_BraceLeft, none, QStringLiteral("{")}, {Qt::Key_BraceRight, none, QStringLiteral("}")},
            {Qt::Key_Less, none, QStringLiteral("<")}, {Qt::Key_Apostrophe, none, QStringLiteral("'")},
            {Qt::Key_QuoteDbl, none, QStringLiteral("\"")}, {Qt::Key_Space, none, QStringLiteral(" ")},
            {Qt::Key_X, none, QStringLiteral("x")}, {Qt::Key_1, none, QStringLiteral("1")},
            {Qt::Key_Colon, none, QStringLiteral(":")}, {Qt::Key_unknown, none, QStringLiteral("\u0301")},
            {Qt::Key_unknown, none, QStringLiteral("\U0001F600")}, {Qt::Key_C, control, QString()},
            {Qt::Key_X, control, QString()}, {Qt::Key_V, control, QString()},
        };
        QString history;
        for (int step = 0; step < steps; ++step) {
            // Three steps in ten move the caret or selection; the other seven send a key.
            const int kind = random.bounded(10);
            QString action;
            // Taken before the step for the failure report, as the blocks of the split tab show
            // where the breaks were.
            const QString before = blocks_of(pieces);
            if (kind < 3) {
                // A caret or selection put anywhere, on either side of a break between pieces.
                const int length = whole.document_text().size();
                // One more than the length, so that the place behind the last character can be
                // drawn too.
                const int anchor = random.bounded(length + 1);
                // In one case of four the two ends are drawn apart and usually make a selection;
                // otherwise they are equal and give a plain caret.
                const int position = random.bounded(4) == 0 ? random.bounded(length + 1) : anchor;
                // A place at a break can be the end of one piece or the start of the next. Both
                // have to act alike, so the split tab gets either; the unsplit one has no such
                // choice.
                const bool earlier = random.bounded(2) == 0;
                select_places(whole, anchor, position, false);
                select_places(pieces, anchor, position, earlier);
                action = QStringLiteral("select %1..%2%3").arg(anchor).arg(position).arg(earlier ? " (earlier)" : "");
            } else {
                const Key& key = keys[random.bounded(keys.size())];
                // Paste gets fresh text of one to five parts, with line breaks possible, so that
                // pasting across lines is covered as well.
                if (key.key == Qt::Key_V)
                    QApplication::clipboard()->setText(random_text(random.bounded(1, 6), true));
                // Both tabs share one clipboard. It is put back before the second tab gets the
                // key, or that tab would start from what the first one had just copied or cut.
                const QString pasted = QApplication::clipboard()->text();
                QTest::sendKeyEvent(QTest::Click, &whole, Qt::Key(key.key), key.text, key.modifiers);
                const QString copied = QApplication::clipboard()->text();
                QApplication::clipboard()->setText(pasted);
                QTest::sendKeyEvent(QTest::Click, &pieces, Qt::Key(key.key), key.text, key.modifiers);
                // Copy and cut must give the same text from both tabs, without breaks between
                // pieces.
                QCOMPARE(QApplication::clipboard()->text(), copied);
                action = QStringLiteral("key %1 modifiers %2 text %3")
                             .arg(QKeySequence(key.key).toString())
                             .arg(int(key.modifiers))
                             .arg(key.text.toUtf8().toHex().constData());
            }
            history += action + u'\n';
            const QString expected = whole.document_text();
            // Compared after each step, so a failure names the first step at which the tabs part.
            // The report shows blocks and carets of both and the last 400 characters of the
            // history; its texts go into one arg() call, so a percent sign inside them is not
            // taken for a placeholder.
            if (pieces.document_text() != expected || !(logical_caret(pieces) == logical_caret(whole)))
                QFAIL(qPrintable(QStringLiteral("step %1: %2\nwhole:  %3\n%4\npieces: %5\n%6\nblocks before: %8\nblocks now: %9\nsteps:\n%7")
                                     .arg(step)
                                     .arg(action, blocks_of(whole), describe(logical_caret(whole)),
                                          blocks_of(pieces), describe(logical_caret(pieces)),
                                          history.right(400), before, blocks_of(pieces))));
            // Equal text does not prove this: a break between pieces wrongly counted as a line, or
            // the other way round, shows up only in the count.
            QCOMPARE(tavri::line_count(*pieces.document()), tavri::line_count(*whole.document()));
        }
        // Undo and Redo bring back every text on the way. Their steps are Qt's record of the
        // edits, which a break between pieces can split or join, so they are compared at the ends.
        const QString end = whole.document_text();
        for (EditorTab* tab : {&whole, &pieces}) {
            // Undo has to stop at the loaded text, also in the tab that was reloaded, and Redo
            // then has to reach the final text again.
            while (tab->document()->isUndoAvailable())
                tab->undo();
            QCOMPARE(tab->document_text(), start);
            while (tab->document()->isRedoAvailable())
                tab->redo();
            QCOMPARE(tab->document_text(), end);
        }
    }
};

TAVRI_TEST_MAIN(TestEditorTabPieces)
#include "test_editortab_pieces.moc"
