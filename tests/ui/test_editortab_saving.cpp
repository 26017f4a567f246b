// Saving an editor tab: the bytes written, the encoding, and failures that keep file and text.
#include "editortab_fixture.h"

// EditorTabFixture supplies open(), read_file(), the settings and the temporary folder; the tests
// here drive save() and then compare the bytes on disk with save_error and is_unsaved().
class TestEditorTabSaving : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() before a test function and again before each of its data rows, so a row
    // starts from what set_up() prepares and not from the files or settings of the row before.
    void init() { set_up(); }

    void saves_line_feeds_and_every_character_as_it_is_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<bool>("edited");
        const QList<QPair<const char*, QByteArray>> characters = {
            {"no-break space", "\xc2\xa0"}, {"line separator", "\xe2\x80\xa8"}, {"tab", "\t"}};
        for (const auto& [name, bytes] : characters) {
            QTest::addRow("%s, untouched", name) << bytes << false;
            QTest::addRow("%s, next to an edit", name) << bytes << true;
        }
    }
    void saves_line_feeds_and_every_character_as_it_is()
    {
        QFETCH(QByteArray, character);
        QFETCH(bool, edited);
        const QByteArray line = "s = \"a" + character + "b\"";
        auto tab = open(QStringLiteral("crlf.py"), "a = 1\r\n" + line + "\r\n");
        // Reading CRLF does not by itself mark the tab unsaved, yet save() on the untouched rows
        // still rewrites the file: "a = 1\r\n" comes back as "a = 1\n".
        QVERIFY(!tab->is_unsaved());
        if (edited) {
            QTextCursor cursor = tab->textCursor();
            // End lies after the last line break, so the added text forms a third line without a
            // line feed, which is why the expected bytes end in "= 3".
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("c\u00a0= 3"));
            QVERIFY(tab->is_unsaved());
        }
        QVERIFY(tab->save());
        QVERIFY(tab->save_error.isEmpty());
        QCOMPARE(read_file(tab->file), "a = 1\n" + line + "\n" + (edited ? QByteArray("c\xc2\xa0= 3") : QByteArray()));
        QVERIFY(!tab->is_unsaved());
    }

    void a_character_the_editor_cannot_keep_is_never_written_without_consent()
    {
        // A paragraph separator inside a line becomes a line break in the editor.
        const QByteArray original = "s = \"a\xe2\x80\xa9" "b\"\n";
        std::unique_ptr<EditorTab> tab;
        {
            // The answer has to be in place before open(), because the dialog appears during
            // loading and open() does not return until it is closed.
            ModalScript told({[](QWidget* box) { static_cast<QDialog*>(box)->accept(); }});
            tab = open(QStringLiteral("sep.py"), original);
            QVERIFY(told.all_answered());
        }
        QVERIFY(tab->altered_on_load().contains("U+2029"));
        {
            // Cancel must make save() return false and leave the three bytes of the separator on
            // disk.
            ModalScript refuse({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click(); }});
            QVERIFY(!tab->save());
            QVERIFY(refuse.all_answered());
            QCOMPARE(read_file(tab->file), original);
        }
        // With consent the separator's three bytes are written as the single line feed the editor
        // holds, so one line becomes two.
        ModalScript agree({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Save)->click(); }});
        QVERIFY(tab->save());
        QVERIFY(agree.all_answered());
        QCOMPARE(read_file(tab->file), QByteArray("s = \"a\nb\"\n"));
    }

    void save_stops_the_autosave_timer()
    {
        auto tab = open(QStringLiteral("timer.py"), "x");
        tab->autosave_timer->start(1000);
        QVERIFY(tab->save());
        QVERIFY(!tab->autosave_timer->isActive());
    }

    void saves_in_the_encoding_of_the_moment()
    {
        auto tab = open(QStringLiteral("enc.txt"), "caf\xc3\xa9\n");
        // Changed after the tab was opened: the text was read as UTF-8 and has to go out as
        // UTF-16, so the encoding is looked up at saving time.
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-16"));
        QVERIFY2(tab->save(), qPrintable(tab->save_error));
        const auto expected = tavri::encode_text(QStringLiteral("caf\u00e9\n"), QStringLiteral("utf-16"));
        QVERIFY(expected);
        QCOMPARE(read_file(tab->file), *expected);
        // Rules out that encode_text() and save() agree merely because both left the text in
        // UTF-8.
        QVERIFY(read_file(tab->file) != QByteArray("caf\xc3\xa9\n"));
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("added");
        // A lone surrogate has no UTF-8 form.
        QTest::newRow("utf-8") << "utf-8" << QString(QChar(0xD800));
        QTest::newRow("ascii") << "ascii" << QString("caf\u00e9");
        // Latin-1 has the accented letter of the row above but no euro sign, so the row needs a
        // character of its own.
        QTest::newRow("iso8859-1") << "iso8859-1" << QString("\u20ac");
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, added);
        SKIP_UNLESS_KNOWN(encoding);
        settings->setValue(QStringLiteral("Encoding"), encoding);
        const QByteArray original("keep me\n");
        auto tab = open(QStringLiteral("keep.txt"), original);
        QTextCursor cursor = tab->textCursor();
        cursor.insertText(added);
        QVERIFY(!tab->save());
        QVERIFY2(tab->save_error.contains(tab->file), qPrintable(tab->save_error));
        QCOMPARE(read_file(tab->file), original);
        QVERIFY(tab->is_unsaved());
        // save() has returned although nobody answered the box, so this report does not block as
        // the consent question does.
        auto* box = tab->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), tab->save_error);
        // A second failure reuses the box rather than stacking another.
        QVERIFY(!tab->save());
        QCOMPARE(tab->findChildren<QMessageBox*>().size(), 1);
        // Hidden files are listed too, so a temporary file left beside the target by a failed save
        // would show up.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.txt"}));
    }

    void unwritable_path_reports_and_keeps_the_tab_unsaved()
    {
        auto tab = open(QStringLiteral("gone.txt"), "old");
        QFile::remove(tab->file);
        // A folder that is not empty now sits at the file's path, so it can be neither opened for
        // writing nor replaced by a file. Unlike permission bits, this also holds when the tests
        // run as root.
        QDir().mkpath(tab->file + QStringLiteral("/inside"));
        // The cursor of a freshly opened tab is at the start, hence "new old" in the final
        // comparison.
        tab->insertPlainText(QStringLiteral("new "));
        QVERIFY(!tab->save());
        QVERIFY(tab->save_error.contains(tab->file));
        QVERIFY(QFileInfo(tab->file + QStringLiteral("/inside")).isDir());
        QVERIFY(tab->is_unsaved());
        // Once the path is free again the same tab saves normally.
        QDir(tab->file).removeRecursively();
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("new old"));
        QVERIFY(tab->save_error.isEmpty());
    }
};

TAVRI_TEST_MAIN(TestEditorTabSaving)
#include "test_editortab_saving.moc"
