// The key rules through real key events, and completion.
#include "editortab_fixture.h"

// Drives an editor tab with key events and compares the text and caret that result. Most tests
// open a tab, set text and caret with place(), send keys with type() or QTest::keyClick(), and
// read the outcome with marked(), where "|" is the caret and "^" the other end of a selection. Tab
// size and the completer switch come from the fixture's settings, so a test changes those before
// the key or the opening that should see them. The completion tests need set_highlighter() first,
// because the words and the completer come with the highlighter.
class TestEditorTabKeys : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    void word_under_caret_and_completion_insert()
    {
        // The word reaches to both sides of the caret, and the completion replaces all of it:
        // "pr|i" becomes "print", not "printi".
        auto tab = open(QStringLiteral("w.py"), "x = pri + 1");
        place(*tab, "x = pr|i + 1");
        QCOMPARE(tab->cursor_word(), QString("pri"));
        tab->insert_completion(QStringLiteral("print"));
        QCOMPARE(marked(*tab), QString("x = print| + 1"));
        // With no word at the caret there is nothing to replace, so the completion goes in at the
        // caret.
        place(*tab, "x = |");
        QCOMPARE(tab->cursor_word(), QString());
        tab->insert_completion(QStringLiteral("len"));
        QCOMPARE(marked(*tab), QString("x = len|"));
    }

    void keys_through_real_events_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::newRow("paren pair then step over") << "|" << "()" << "()|";
        // "(" gives "(|)" and "a" gives "(a|)"; the pair is no longer empty, so ")" is typed and
        // the text ends with two of them.
        QTest::newRow("filled pair types the closing") << "|" << "(a)" << "(a)|)";
        QTest::newRow("bracket wraps selection") << "^word|" << "[" << "[word|]";
        QTest::newRow("less alone") << "|" << "<" << "<|";
        QTest::newRow("quote at end pairs") << "x = |" << "'" << "x = '|'";
        QTest::newRow("quote before letter") << "|x" << "\"" << "\"|x";
        QTest::newRow("backspace pair") << "(|)" << "\b" << "|";
        QTest::newRow("backspace step") << "        |" << "\b" << "    |";
        QTest::newRow("backspace at start") << "|)" << "\b" << "|)";
        QTest::newRow("tab indents lines") << "^a\nb|" << "\t" << "    a\n    b|";
        QTest::newRow("return indented bracket") << "    f(|)" << "\n" << "    f(\n        \n    |)";
        // The new line gets six spaces, the width of "print(", so it starts under the first
        // argument.
        QTest::newRow("return aligns after paren") << "print(a, |)" << "\n" << "print(a, \n      |)";
        // With a selection, stepping over changes no text and puts the caret at the selection's
        // later end: here from 1 to 3, past the "a". In the next row the caret is already at that
        // end, so it stays before ")".
        QTest::newRow("brace steps over giving up selection") << "{|}a^" << "}" << "{}a|";
        QTest::newRow("paren step with selection before") << "^x(|)" << ")" << "x(|)";
        QTest::newRow("undo takes the whole pair") << "|" << "(" << "(|)";
    }

    void keys_through_real_events()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        auto tab = open(QStringLiteral("keys.py"), QByteArray());
        place(*tab, before);
        type(tab.get(), keys);
        QCOMPARE(marked(*tab), after);
        // Only this row goes on to undo, picked by its tag, so the tag here and in the data must
        // match. One undo has to remove both parentheses.
        if (QByteArray(QTest::currentDataTag()) == "undo takes the whole pair") {
            tab->undo();
            QCOMPARE(tab->toPlainText(), QString());
        }
    }

    void tab_size_is_read_at_each_key()
    {
        auto tab = open(QStringLiteral("size.py"), QByteArray());
        type(tab.get(), "\t");
        // The setting changes while the tab is open: the first Tab gave four spaces and the second
        // gives two, six in all.
        settings->setValue(QStringLiteral("Tab size"), 2);
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("      |"));
    }

    void modifiers_do_not_change_the_rules()
    {
        auto tab = open(QStringLiteral("mods.py"), QByteArray());
        place(*tab, "f(|)");
        // Qt's own editor would put a line separator on Shift+Return and delete by words on
        // Ctrl+Backspace; both must act here like the plain key.
        QTest::keyClick(tab.get(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(marked(*tab), QString("f(\n    \n|)"));
        place(*tab, "(|)");
        QTest::keyClick(tab.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(marked(*tab), QString("|"));
    }

    void tab_words_of_the_highlighter_indent_after_return()
    {
        auto tab = open(QStringLiteral("words.py"), QByteArray());
        tab->set_highlighter(words_highlighter());
        QCOMPARE(tab->highlighter->tab_words, QStringList({"def", "if", "else"}));
        place(*tab, "    def f():|");
        // The line starts with "def", one of the tab_words, so Return goes from four spaces to
        // eight.
        type(tab.get(), "\n");
        QCOMPARE(marked(*tab), QString("    def f():\n        |"));
    }

    void set_highlighter_builds_completer()
    {
        auto tab = open(QStringLiteral("c.py"), QByteArray());
        auto* first = words_highlighter();
        tab->set_highlighter(first);
        QCOMPARE(first->formatter()->attached_document(), tab->document());
        QVERIFY(tab->completer);
        QCOMPARE(tab->completer->widget(), tab.get());
        QCOMPARE(tab->completer->caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(tab->completer->completionModel()->rowCount(), 4);

        // A highlighter without words keeps the completer; the old highlighter is released.
        QPointer<Highlighter> old = first;
        // A QPointer turns null when its object is deleted, so the comparison below fails if the
        // completer is rebuilt as well as if it is dropped.
        QPointer<QCompleter> completer = tab->completer;
        const QString plain = file(QStringLiteral("plain.hl"));
        write_file(plain, "\\d+ = {\"foreground\": [1, 2, 3]};");
        tab->set_highlighter(new Highlighter(plain));
        QVERIFY(!old);
        QCOMPARE(tab->completer, completer.data());
        QCOMPARE(tab->highlighter->formatter()->attached_document(), tab->document());
    }

    void completion_popup_and_tab_acceptance()
    {
        auto tab = shown_tab();
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "x = pr");
        QAbstractItemView* popup = tab->completer->popup();
        QVERIFY(popup->isVisible());
        QCOMPARE(tab->completer->completionPrefix(), QString("pr"));
        // Matching ignores case, so "pr" finds "Print" too, and words that differ only in case
        // stay separate entries.
        QCOMPARE(tab->completer->completionCount(), 3);
        QCOMPARE(tab->completer->completionModel()->index(0, 0).data().toString(), QString("print"));
        QCOMPARE(tab->completer->completionModel()->index(1, 0).data().toString(), QString("property"));
        QCOMPARE(tab->completer->completionModel()->index(2, 0).data().toString(), QString("Print"));
        QCOMPARE(popup->width(), 200);

        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("x = print|"));
        QVERIFY(!popup->isVisible());

        // A full word is not completed again: Tab indents. A space closes the popup.
        type(tab.get(), " ");
        QVERIFY(!popup->isVisible());
        type(tab.get(), "P");
        QVERIFY(popup->isVisible());
        // The first match is offered even when a later one fits the typed case better: "P"
        // proposes "print", not "Print".
        QCOMPARE(tab->completer->currentCompletion(), QString("print"));
        // Tab adds a full four spaces after column 15; it does not fill up to the next multiple of
        // four.
        type(tab.get(), "rint\t");
        QCOMPARE(marked(*tab), QString("x = print Print    |"));
    }

    void completion_switch_off()
    {
        // Switching completion off still leaves a completer on the tab; its popup just stays
        // closed, so Tab indents after "pr".
        settings->setValue(QStringLiteral("Completer"), 0);
        auto tab = shown_tab();
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "pr");
        QVERIFY(!tab->completer->popup()->isVisible());
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("pr    |"));
    }
};

TAVRI_TEST_MAIN(TestEditorTabKeys)
#include "test_editortab_keys.moc"
