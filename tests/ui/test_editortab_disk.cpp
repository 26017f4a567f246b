// Another program's changes to an open file: reloading, asking, a deleted file.
#include "editortab_fixture.h"

// Writes, replaces or deletes a tab's file behind its back, then checks what the tab shows,
// whether it counts as unsaved and what is on disk. An unchanged tab takes the new text by itself,
// while one with typed text asks first through a dialog that ModalScript answers. Changes are
// noticed only while the event loop runs, so the tests poll with a timeout instead of comparing
// right after a write.
class TestEditorTabDisk : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    void another_programs_change_reloads_an_unchanged_tab_data()
    {
        QTest::addColumn<bool>("by_rename");
        QTest::newRow("rewritten in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }

    void another_programs_change_reloads_an_unchanged_tab()
    {
        QFETCH(bool, by_rename);
        auto tab = open(QStringLiteral("watched.py"), "one\ntwo\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        // The second round shows that the tab still notices changes after its first reload, even
        // when another file has taken over the path.
        for (const QByteArray& text : {QByteArray("one\ntwo\nthree\n"), QByteArray("again\n")}) {
            if (by_rename) {
                write_file(tab->file + QStringLiteral(".new"), text);
                // QFile::rename() refuses to overwrite an existing file, so the old one has to go
                // first.
                QFile::remove(tab->file);
                QFile::rename(tab->file + QStringLiteral(".new"), tab->file);
            } else {
                write_file(tab->file, text);
            }
            QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString::fromUtf8(text), 5000);
            QVERIFY(!tab->is_unsaved());
        }
        QVERIFY(!said.isEmpty());
        QVERIFY(said.last().first().toString().contains(QStringLiteral("reloaded")));
    }

    void another_programs_change_to_a_changed_tab_asks_once()
    {
        auto tab = open(QStringLiteral("both.py"), "mine\n");
        tab->insertPlainText(QStringLiteral("typed "));
        {
            // One scripted answer stands for the one question expected from the two writes that
            // follow.
            ModalScript script({ModalScript::click(QStringLiteral("Keep my text"))});
            write_file(tab->file, "theirs\n");
            QTRY_VERIFY_WITH_TIMEOUT(script.all_answered(), 5000);
            QTest::qWait(100);
            // A second change is not asked about again.
            write_file(tab->file, "theirs, later\n");
            // A fixed wait, because the expected result is that nothing happens and there is no
            // condition to poll for.
            QTest::qWait(300);
        }
        QCOMPARE(tab->toPlainText(), QString("typed mine\n"));
        QVERIFY(tab->is_unsaved());
        // Save asks before writing over their file; Cancel keeps it.
        ModalScript::run([&] { QVERIFY(!tab->save()); }, {ModalScript::click(QStringLiteral("Cancel"))});
        QCOMPARE(read_file(tab->file), QByteArray("theirs, later\n"));
        ModalScript::run([&] { QVERIFY(tab->save()); }, {ModalScript::click(QStringLiteral("Save"))});
        QCOMPARE(read_file(tab->file), QByteArray("typed mine\n"));
        // Saved: the next change of theirs reloads the unchanged tab without a question.
        QTest::qWait(100);
        write_file(tab->file, "theirs at last\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs at last\n"), 5000);
    }

    void reload_chosen_for_a_changed_tab_takes_the_file()
    {
        auto tab = open(QStringLiteral("reload.py"), "mine\n");
        tab->insertPlainText(QStringLiteral("typed "));
        // Set up before the write, so the answer is ready when the polling below lets the question
        // open.
        ModalScript script({ModalScript::click(QStringLiteral("Reload"))});
        write_file(tab->file, "theirs\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs\n"), 5000);
        QVERIFY(!tab->is_unsaved());
    }

    void deleted_file_keeps_the_tab_and_save_writes_it_again()
    {
        auto tab = open(QStringLiteral("deleted.py"), "kept\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        QVERIFY(QFile::remove(tab->file));
        // The message shows that the deletion was noticed; without this wait the text comparison
        // would pass before the tab had reacted.
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
        QCOMPARE(tab->toPlainText(), QString("kept\n"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("kept\n"));
    }
};

TAVRI_TEST_MAIN(TestEditorTabDisk)
#include "test_editortab_disk.moc"
