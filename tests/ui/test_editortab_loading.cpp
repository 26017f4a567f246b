// Opening a file in an editor tab: decoding, large files in slices, keys typed meanwhile, files
// that cannot be read or decoded.
#include "editortab_fixture.h"

// Opens files of many kinds and checks the text shown, the state the tab reports and what a save
// does to the disk. Small files are in when open() returns; files well over SYNC_LOAD_LIMIT come
// in through the event loop, so those tests wait with QTRY macros. Whether a tab is unsaved
// follows from comparing its text with the fingerprint kept at loading. A tab that could not read
// its file, or is still reading it, refuses to save, and one that shows the undecodable notice
// leaves the bytes as they are.
class TestEditorTabLoading : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    void opens_utf8_with_any_line_break()
    {
        // The three kinds of line break each become one "\n". The pair "\r\n" has to count as one
        // break, or an empty line would appear after the first.
        auto tab = open(QStringLiteral("a b.py"), "caf\xc3\xa9\r\nline\rlast\nend");
        QVERIFY(tab->load_error.isEmpty());
        QCOMPARE(tab->toPlainText(), QString("caf\u00e9\nline\nlast\nend"));
        // The fingerprint is taken of the text as the document holds it, not of the bytes, so
        // turning "\r\n" into "\n" does not make a fresh tab unsaved.
        QCOMPARE(tab->tab_file()->saved_text(), tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
        QCOMPARE(tab->file, file(QStringLiteral("a b.py")));
        QCOMPARE(tab->path, dir->path());
        QCOMPARE(tab->filename, QString("a b.py"));
        QVERIFY(!tab->isReadOnly());
        QVERIFY(!tab->te);
        QCOMPARE(tab->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!tab->autosave_timer->isActive());
        QVERIFY(!tab->highlighter && !tab->completer && !tab->start_command && !tab->debug_command);
        QVERIFY(tab->language.isEmpty());
    }

    void changed_and_changed_back_counts_as_saved()
    {
        auto tab = open(QStringLiteral("back.py"), "abc\ndef");
        // A cursor on the document edits it directly, so the key rules play no part in these
        // changes.
        QTextCursor cursor(tab->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        cursor.deletePreviousChar();
        QVERIFY(!tab->is_unsaved());
        // Same length, other text: only the digest can tell.
        cursor.movePosition(QTextCursor::Start);
        // KeepAnchor selects the first letter and insertText() replaces it, giving "zbc\ndef" with
        // the same seven characters in length. The caret then stands after the "z", which is why
        // the way back starts with a move to the start again.
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("z"));
        QVERIFY(tab->is_unsaved());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("a"));
        QVERIFY(!tab->is_unsaved());
        tab->setPlainText(QStringLiteral("abc\ndeF"));
        QVERIFY(tab->is_unsaved());
    }

    void loaded_text_is_exactly_what_the_document_holds_data()
    {
        // Qt's toPlainText() turns a no-break space into a plain space and the Unicode separators
        // into line breaks. These rows check that the saved fingerprint and document_text() agree
        // on such characters; otherwise a file would count as changed as soon as it is opened.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line breaks of three kinds") << QByteArray("a\r\nb\rc\n\r\n");
        QTest::newRow("no-break space and line separator") << QString("a\u00a0b\u2028c").toUtf8();
        // QTextDocument uses these code points itself, for the end of a block and for the borders
        // of frames, so they cannot stay in the text as plain characters.
        QTest::newRow("paragraph separator and frame marks") << QString("a\u2029b\ufdd0c\ufdd1").toUtf8();
        QTest::newRow("tabs and a trailing line break") << QByteArray("\tx\n");
    }

    void loaded_text_is_exactly_what_the_document_holds()
    {
        QFETCH(QByteArray, bytes);
        // Rows with characters a document cannot hold bring a notice.
        ModalScript script({ModalScript::dismiss()});
        // The other rows bring no notice and leave the scripted dismissal unused, which must not
        // count as a failure.
        script.all_needed = false;
        auto tab = open(QStringLiteral("exact.txt"), bytes);
        QCOMPARE(tab->tab_file()->saved_text(), tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
    }

    void large_file_loads_in_slices_and_is_never_written_while_loading()
    {
        QByteArray data;
        // The loop stops by size, so the test follows the limit if it changes. With "\r\n" and a
        // two-byte letter on each line, a slice can end inside a line break or inside a character.
        for (int line = 0; data.size() <= 8 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + " caf\xc3\xa9\r\n";
        auto tab = open(QStringLiteral("large.py"), data);
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_loading());
        QVERIFY(tab->isReadOnly());
        QVERIFY(!tab->is_unsaved());
        // The document holds only part of the text at this point, so a save would cut the file
        // short. It has to report failure and leave the bytes alone.
        QVERIFY(!tab->save());
        QCOMPARE(read_file(tab->file), data);
        tab->schedule_autosave();
        QVERIFY(!tab->autosave_timer->isActive());
        // The spy can be attached after opening because the rest of the file needs the event loop,
        // which has not run since. Exactly one signal is expected at the end.
        QSignalSpy loaded(tab.get(), &EditorTab::loaded);
        // An empty QTextDocument already counts one character, its final block end, so more than
        // one means that the first slice is in.
        QTRY_VERIFY(tab->document()->characterCount() > 1);
        // The text comes in after the caret, which selects nothing.
        QCOMPARE(tab->textCursor().position(), 0);
        QCOMPARE(tab->textCursor().anchor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QCOMPARE(tab->textCursor().position(), 0);
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!tab->isReadOnly());
        QCOMPARE(tab->document_text(), QString::fromUtf8(data).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!tab->is_unsaved());
        // If loading left undo steps, Undo would take the file's own text out again.
        QVERIFY(!tab->document()->isUndoAvailable());
        tab->insertPlainText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        QVERIFY(tab->document()->isUndoAvailable());
        tab->save_error.clear();
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file).size(), data.size() - data.count('\r') + 1);
    }

    void closing_a_loading_tab_stops_and_writes_nothing()
    {
        QByteArray data(4 * EditorTab::SYNC_LOAD_LIMIT, 'a');
        // A line break after each 80 letters makes this many short lines, so the handling of very
        // long lines stays out of the test.
        for (qsizetype i = 80; i < data.size(); i += 81)
            data[i] = '\n';
        auto tab = open(QStringLiteral("closing.py"), data);
        QVERIFY(tab->is_loading());
        bool reached = false;
        tab->when_loaded([&reached] { reached = true; });
        tab.reset();
        // The wait runs the event loop, so a slice or callback left over from the deleted tab
        // would show itself here.
        QTest::qWait(200);
        QVERIFY(!reached);
        QCOMPARE(read_file(file(QStringLiteral("closing.py"))), data);
    }

    void empty_file_is_one_empty_line()
    {
        auto tab = open(QStringLiteral("empty.txt"), QByteArray());
        // A Qt document has at least one block, even without text.
        QCOMPARE(tab->blockCount(), 1);
        QCOMPARE(tab->toPlainText(), QString());
    }

    void undecodable_file_shows_read_only_notice_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad utf-8") << "utf-8" << QByteArray("ok \xff\xfe not utf-8\n");
        // These bytes are valid UTF-8, but ASCII ends at 0x7f, so the encoding in the settings
        // decides that the file cannot be decoded.
        QTest::newRow("utf-8 letters in ascii") << "ascii" << QByteArray("caf\xc3\xa9\n");
        // NUL is a valid character in these encodings, yet no text file holds one.
        QTest::newRow("NUL in utf-8") << "utf-8" << QByteArray("PK\x03\x04\0\0 text\n", 12);
        // The literal is split after "\x7f" because the "E" would otherwise be read as another hex
        // digit. Latin-1 gives a character to each byte value, so only the NUL bytes can tell this
        // row from text.
        QTest::newRow("NUL in latin-1") << "iso8859-1" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    }

    void undecodable_file_shows_read_only_notice()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        SKIP_UNLESS_KNOWN(encoding);
        // Set before the tab is opened, since the encoding is used while loading.
        settings->setValue(QStringLiteral("Encoding"), encoding);
        auto tab = open(QStringLiteral("binary.py"), bytes);
        // An undecodable file is a state of its own and not a load error: the tab opens and shows
        // a notice in place of the text.
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_undecodable());
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        // The notice differs from the file's content, yet it must not count as an edit.
        QVERIFY(!tab->is_unsaved());
        QVERIFY(tab->isReadOnly());
        QVERIFY(tab->te);
        QCOMPARE(tab->te->text(), QString("Open in other program"));
        QCOMPARE(tab->te->geometry(), QRect(50, tab->font().pointSize() + 20, 200, 30));
        QVERIFY(tab->line_num->isHidden());
        QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);

        tab->highlight_current_line();
        QVERIFY(tab->extraSelections().isEmpty());
        // Typing changes nothing, and saving writes nothing.
        QTest::keyClick(tab.get(), Qt::Key_ParenLeft);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        // Here save() returns true although it writes nothing, unlike a loading or failed tab,
        // where it returns false. A true result therefore does not prove that bytes were written.
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), bytes);
    }

    // A large binary file is told by its first block: nothing more is read or held.
    void large_binary_file_is_told_at_once()
    {
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        QFile sparse(file(QStringLiteral("zeros.bin")));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // Growing the file by resize() gives 1 GiB of zeros without writing them, so the test
        // itself costs little time.
        QVERIFY(sparse.resize(qint64(1) << 30));
        sparse.close();
        QElapsedTimer clock;
        // Started before the tab is built, so work done in the constructor counts towards the two
        // seconds as well.
        clock.start();
        EditorTab tab(file(QStringLiteral("zeros.bin")));
        QTRY_VERIFY_WITH_TIMEOUT(tab.is_undecodable(), 2000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(tab.isReadOnly());
        QVERIFY(!tab.is_unsaved());
        // Text in UTF-16 holds NUL bytes: it still loads.
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-16-le"));
        // Six bytes for three characters, each with a NUL as its high byte. The NUL rule therefore
        // has to depend on the encoding.
        auto wide = open(QStringLiteral("wide.txt"), QByteArray("h\0i\0\n\0", 6));
        QTRY_VERIFY(!wide->is_loading());
        QCOMPARE(wide->toPlainText(), QStringLiteral("hi\n"));
    }

    void unreadable_file_gives_load_error_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("vanished") << "vanished";
        QTest::newRow("folder") << "folder";
        QTest::newRow("unknown encoding") << "encoding";
    }

    void unreadable_file_gives_load_error()
    {
        QFETCH(QString, case_name);
        // For "vanished" nothing is created at this path; the other rows put a folder or a
        // readable file there.
        const QString path = file(QStringLiteral("target.py"));
        if (case_name == "folder")
            QDir().mkpath(path);
        if (case_name == "encoding") {
            write_file(path, "x = 1\n");
            settings->setValue(QStringLiteral("Encoding"), QStringLiteral("no-such-encoding"));
        }
        EditorTab tab(path);
        // The message has to name the path, and for an unknown encoding the encoding too, so that
        // a user can tell what failed.
        QVERIFY2(tab.load_error.contains(path), qPrintable(tab.load_error));
        if (case_name == "encoding")
            QVERIFY(tab.load_error.contains("no-such-encoding"));
        QCOMPARE(tab.toPlainText(), QString());
        QVERIFY(tab.isReadOnly());
        // A tab that never read its file must not write over it.
        QVERIFY(!tab.save());
        // The refused save must leave the readable file as it was and must not create the one that
        // does not exist. The folder row has nothing more to compare.
        if (case_name == "encoding")
            QCOMPARE(read_file(path), QByteArray("x = 1\n"));
        else if (case_name == "vanished")
            QVERIFY(!QFileInfo::exists(path));
    }

    // Keys typed while a large file loads wait for its text and then go in as typed, with a
    // Save asked for between them; the status line says so at the first key.
    void keys_typed_while_loading_go_in_once_the_text_is_in()
    {
        QByteArray data;
        // Twice the size used in the slice test, since loading must still be going on after all
        // the keys below; a later check makes sure of it.
        for (int line = 0; data.size() <= 16 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + "\n";
        auto tab = open(QStringLiteral("ahead.py"), data);
        tab->show();
        QVERIFY(tab->is_loading());
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        // Looking around in what has come in acts at once (a read-only editor scrolls).
        QTRY_VERIFY(tab->blockCount() > 100);
        QTest::keyClick(tab.get(), Qt::Key_PageDown);
        QVERIFY(tab->verticalScrollBar()->value() > 0);
        QCOMPARE(said.size(), 0);
        // Tab too waits, instead of moving the focus as in a read-only editor.
        type(tab.get(), "ab\t");
        // Three keys wait by now, but the notice is given once for the whole load, not once a key.
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().first().toString().contains("still loading"));
        // The call returns false because nothing is written yet, but the request is kept in its
        // place between the keys.
        QVERIFY(!tab->save());
        // Once a key waits, the keys after it wait too, so End is taken after the save.
        QTest::keyClick(tab.get(), Qt::Key_End);
        type(tab.get(), "c");
        QCOMPARE(said.size(), 1);
        QVERIFY(tab->is_loading());
        QCOMPARE(read_file(tab->file), data);

        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QList<QByteArray> lines = data.split('\n');
        const QByteArray saved = read_file(tab->file);
        QList<QByteArray> saved_lines = saved.split('\n');
        // At the caret, which stays at the start while a file loads.
        QVERIFY2(QRegularExpression("^ab +line 0$").match(QString::fromUtf8(saved_lines.value(0))).hasMatch(),
                 saved_lines.value(0).constData());
        // The first line has been checked on its own; putting the original back lets one
        // comparison cover all the other lines.
        saved_lines[0] = lines[0];
        QCOMPARE(saved_lines, lines);
        // End and "c" came after the save, so the document is one letter ahead of the file and the
        // tab is unsaved.
        QCOMPARE(tab->document_text().section(u'\n', 0, 0).toUtf8(), saved.split('\n').value(0) + "c");
        QVERIFY(tab->is_unsaved());
    }
};

TAVRI_TEST_MAIN(TestEditorTabLoading)
#include "test_editortab_loading.moc"
