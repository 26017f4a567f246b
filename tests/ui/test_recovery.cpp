// Recovery copies of unsaved text: written after a pause in typing, removed on save, on "Not
// save" and at a normal end; offered again by the recovery dialog.
#include "defaults.h"
#include "modalscript.h"
#include "recovery.h"
#include "recoverydialog.h"
#include "textcodec.h"
#include "workspace_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <unistd.h>
#include <QTableWidget>

using namespace workspace_test;
using tavri::test::read_file;

namespace {

QString folder()
{
    return tavri::recovery_folder(tavri::CONFIG_PATH());
}

QString entry_of(const QString& file)
{
    return tavri::recovery_entry_path(folder(), file);
}

// Moving the cursor first drops any selection, so the text is appended and replaces nothing. The
// insertion goes through the document's undo history, which the test that undoes its typing relies
// on.
void type(EditorTab* tab, const QString& text)
{
    tab->moveCursor(QTextCursor::End);
    tab->insertPlainText(text);
}

// An entry as a tab leaves it, with the text "recovered\n".
tavri::RecoveryEntry recovered_entry(const QString& file)
{
    // The size and time of the file on disk are left unset: the tests that use this entry do not
    // look at the dialog's column on the state of the file.
    tavri::RecoveryEntry entry;
    entry.file = file;
    entry.encoding = QStringLiteral("utf-8");
    entry.time = QDateTime::currentDateTimeUtc();
    entry.text = QStringLiteral("recovered\n");
    return entry;
}

std::optional<tavri::RecoveryEntry> read_entry(const QString& file)
{
    // A copy may still be on its way to the disk; without the wait the read could meet an older
    // one or none. The result is empty when the bytes do not decode as an entry.
    tavri::RecoveryQueue::wait();
    return tavri::decode_recovery_entry(read_file(entry_of(file)));
}

}  // namespace

// The tests share one recovery folder and one group of settings, so init puts both back before
// each of them. Copies are written behind the tab's back, hence two ways of waiting: a check that
// depends on the pause in typing polls with QTRY, while a check right after a save or a close
// drains the queue with RecoveryQueue::wait and looks once.
class TestRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The test before may still be writing copies of its tabs on the recovery thread: they
        // land first, then the folder is emptied.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The wait follows the deferred deletions, so that anything a tab still queues while it is
        // destroyed is waited for as well.
        tavri::RecoveryQueue::wait();
        QDir(folder()).removeRecursively();
        // The dialog test switches this to cp1251; left so, it would decide how later tests' files
        // are read and written.
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
    }

    void a_changed_tab_gets_a_copy_and_saving_removes_it()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        // The no-break space and the line separator are here because QTextDocument::toPlainText
        // turns them into a plain space and a newline: a copy taken that way would differ from the
        // tab's text. The emoji takes two QChars.
        type(tab, QStringLiteral("Grüße\u00a0\u2028 😀"));
        QVERIFY(!QFileInfo::exists(entry_of(a)));  // not at once: after a pause in typing
        QTRY_VERIFY(QFileInfo::exists(entry_of(a)));
        const auto entry = read_entry(a);
        QVERIFY(entry);
        QCOMPARE(entry->text, tab->document_text());
        QCOMPARE(entry->file, a);
        QCOMPARE(entry->encoding, QStringLiteral("utf-8"));
        // The four bytes of "old\n": the entry notes the size of the file on disk, not that of the
        // typed text.
        QCOMPARE(entry->disk_size, 4);
        QCOMPARE(read_file(a), QByteArray("old\n"));  // the file itself is untouched

        QVERIFY(tab->save());
        tavri::RecoveryQueue::wait();
        QVERIFY(!QFileInfo::exists(entry_of(a)));
    }

    void steady_typing_is_copied_within_two_seconds()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        QElapsedTimer clock;
        clock.start();
        // A key every 0.3 s: never the second's pause that ends a burst.
        while (!QFileInfo::exists(entry_of(a)) && clock.elapsed() < 5000) {
            // With a key every 300 ms, a copy taken at two seconds is met by the check at about
            // 2.1 s. The loop gives up after five, so a copy that does not come fails the test
            // rather than hanging it.
            type(tab, QStringLiteral("x"));
            QTest::qWait(300);
        }
        QVERIFY2(QFileInfo::exists(entry_of(a)), "no copy was taken while typing steadily");
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void a_detached_editor_keeps_its_copy_too()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        f.window->add_tab(a);
        // Taken before the move and used throughout, so the checks follow the same editor object
        // from the tab bar to its own window.
        QPointer<EditorTab> tab = f.tab(0);
        f.window->new_window(0);
        QVERIFY(tab->isWindow());
        type(tab, QStringLiteral("typed in its own window"));
        QTRY_VERIFY(QFileInfo::exists(entry_of(a)));
        QCOMPARE(read_entry(a)->text, tab->document_text());
        QVERIFY(tab->save());
        tavri::RecoveryQueue::wait();
        QVERIFY(!QFileInfo::exists(entry_of(a)));
    }

    void text_back_as_saved_keeps_no_copy()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        type(tab, QStringLiteral("more"));
        QTRY_VERIFY(QFileInfo::exists(entry_of(a)));
        // Nothing is saved here. The undo alone brings the text back to the saved one, and the
        // copy, by then out of date, has to go without a save to remove it.
        tab->undo();
        QVERIFY(!tab->is_unsaved());
        QTRY_VERIFY(!QFileInfo::exists(entry_of(a)));
    }

    void a_large_text_is_copied_in_slices_and_a_change_meanwhile_starts_again()
    {
        Fixture f;
        QByteArray data;
        // The two bytes of the é make the size in bytes differ from the length in characters.
        for (int line = 0; data.size() < 3 * 1024 * 1024; ++line)
            data += "line " + QByteArray::number(line) + " caf\xc3\xa9\n";
        const QString a = f.file("large.txt", data);
        f.window->add_tab(a);
        EditorTab* tab = f.tab(0);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        type(tab, QStringLiteral("first"));
        // Called directly instead of waiting for the pause. That the tab is still copying when the
        // call returns shows that the text is not taken in one go, which leaves room for the
        // change below.
        tab->write_recovery();
        QVERIFY(tab->is_copying_for_recovery());
        // A change while copying: that copy is dropped, and the pause after the change makes the next.
        type(tab, QStringLiteral(" second"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry_of(a)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_copying_for_recovery(), 10000);
        // A copy finished from the first pass would end in "first"; the tab's text ends in "first
        // second".
        QCOMPARE(read_entry(a)->text, tab->document_text());
        // Changed back to the saved length and text: the worker's digest removes the copy.
        QTextCursor cursor(tab->document());
        cursor.movePosition(QTextCursor::End);
        // Selects the twelve characters of "first second" backwards from the end, so their removal
        // leaves the text as it was loaded.
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, QStringLiteral("first second").size());
        cursor.removeSelectedText();
        QVERIFY(!tab->is_unsaved());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry_of(a)), 10000);
    }

    void not_save_on_closing_a_tab_removes_the_copy()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        f.window->add_tab(a);
        type(f.tab(0), QStringLiteral("lost on purpose"));
        QTRY_VERIFY(QFileInfo::exists(entry_of(a)));
        {
            // The script has to exist before close_tab, which returns only once its question is
            // answered. all_answered then proves that the question was really asked, and the
            // braces end the script before the checks that follow.
            ModalScript script({click(en("discard_btn"))});
            QVERIFY(f.window->close_tab(0));
            QVERIFY(script.all_answered());
        }
        tavri::RecoveryQueue::wait();
        QVERIFY(!QFileInfo::exists(entry_of(a)));
        QCOMPARE(read_file(a), QByteArray("old\n"));
    }

    void a_normal_end_leaves_no_copies()
    {
        Fixture f;
        const QString a = f.file("a.txt", "old\n");
        const QString b = f.file("b.txt", "old\n");
        f.window->add_tab(a);
        type(f.tab(0), QStringLiteral("one"));
        f.window->add_tab(b);
        type(f.tab(1), QStringLiteral("two"));
        QTRY_VERIFY(QFileInfo::exists(entry_of(a)) && QFileInfo::exists(entry_of(b)));
        {
            // The script holds a single answer for the two unsaved tabs.
            ModalScript script({click(en("discard_btn"))});
            QVERIFY(f.window->close());
            QVERIFY(script.all_answered());
        }
        // Looked at without draining the queue: when close returns, the copies must already be
        // gone, as a program may end right there. Hidden includes names that begin with a dot.
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void the_dialog_recovers_and_discards()
    {
        Fixture f;
        // A file in a legacy encoding, as the tab would write it.
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("cp1251"));
        const QByteArray on_disk = *tavri::encode_text(QStringLiteral("Было\n"), QStringLiteral("cp1251"));
        const QString a = f.file("a.txt", on_disk);
        tavri::RecoveryEntry entry;
        entry.file = a;
        entry.encoding = QStringLiteral("cp1251");
        entry.time = QDateTime::currentDateTimeUtc();
        // Size and time are taken from the file as it stands, so the dialog finds both matching
        // and reports the file as unchanged.
        entry.disk_size = QFileInfo(a).size();
        entry.disk_mtime_ms = QFileInfo(a).lastModified().toMSecsSinceEpoch();
        // Every character here exists in cp1251, the no-break space too, so the save at the end
        // can write the text without loss. The missing final newline has to survive as well.
        entry.text = QStringLiteral("Стало\n\u00a0x");
        QVERIFY(tavri::write_recovery_entry(folder(), entry));
        // The entry breaks off after its path. It must still be listed, as a row that can be
        // discarded but not recovered.
        tavri::test::write_file(folder() + "/broken.rec", "TAVRI-RECOVERY 1\npath /x\n");

        RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
        QCOMPARE(dialog.table->rowCount(), 2);
        int good = -1, broken = -1;
        // Finds the rows by their file name, so the test does not depend on the order of the
        // listing.
        for (int row = 0; row < 2; ++row)
            (dialog.table->item(row, 0)->text() == a ? good : broken) = row;
        QVERIFY(good >= 0 && broken >= 0);
        QCOMPARE(dialog.table->item(good, 2)->text(), QStringLiteral("File unchanged since"));
        QVERIFY(dialog.table->item(broken, 2)->text().startsWith("Damaged"));
        QVERIFY(!dialog.recover_btns[broken]->isEnabled());

        dialog.recover_btns[good]->click();
        QCOMPARE(f.count(), 1);
        EditorTab* tab = f.tab(0);
        QCOMPARE(tab->document_text(), entry.text);
        QVERIFY(tab->is_unsaved());
        QCOMPARE(read_file(a), on_disk);
        QVERIFY(!dialog.recover_btns[good]->isEnabled());

        dialog.discard_btns[broken]->click();
        QVERIFY(!QFileInfo::exists(folder() + "/broken.rec"));

        // The tab keeps its own copy from here; saving writes the legacy encoding and drops it.
        QTRY_VERIFY(read_entry(a) && read_entry(a)->text == entry.text);
        QVERIFY(tab->save());
        tavri::RecoveryQueue::wait();
        QVERIFY(!QFileInfo::exists(entry_of(a)));
        QCOMPARE(read_file(a), *tavri::encode_text(entry.text, QStringLiteral("cp1251")));
    }

    void the_dialog_on_a_changed_and_a_deleted_file()
    {
        Fixture f;
        const QString changed = f.file("changed.txt", "before\n");
        const QString deleted = f.file("deleted.txt", "before\n");
        QList<tavri::RecoveryListing> listings;
        for (const QString& file : {changed, deleted}) {
            tavri::RecoveryEntry entry;
            entry.file = file;
            entry.encoding = QStringLiteral("utf-8");
            entry.time = QDateTime::currentDateTimeUtc();
            // The length of "before\n", which both files hold at this point.
            entry.disk_size = 7;
            entry.disk_mtime_ms = QFileInfo(file).lastModified().toMSecsSinceEpoch();
            entry.text = QStringLiteral("typed into ") + file;
            QVERIFY(tavri::write_recovery_entry(folder(), entry));
            // The listing is put together by hand, which fixes the order: the changed file is row
            // 0 and tab 0, the deleted one row 1 and tab 1.
            listings.append({tavri::recovery_entry_path(folder(), file), entry, {}});
        }
        // 27 bytes against the 7 noted in the entry: the size alone gives the change away, even if
        // the time of the file were the same.
        tavri::test::write_file(changed, "another program wrote this\n");
        QFile::remove(deleted);

        RecoveryDialog dialog(f.window.get(), listings);
        QCOMPARE(dialog.table->item(0, 2)->text(), QStringLiteral("File changed on disk since"));
        QCOMPARE(dialog.table->item(1, 2)->text(), QStringLiteral("File deleted since"));
        QVERIFY(dialog.recover_all_btn->isDefault());
        dialog.recover_all_btn->click();
        // Two copies are few enough to be open when the click returns; the test with hundreds has
        // to wait for them.
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.tab(0)->document_text(), QStringLiteral("typed into ") + changed);
        QCOMPARE(f.tab(1)->document_text(), QStringLiteral("typed into ") + deleted);
        QVERIFY(f.tab(0)->is_unsaved() && f.tab(1)->is_unsaved());
        QCOMPARE(read_file(changed), QByteArray("another program wrote this\n"));
        // The deleted file is made again, empty, so its tab has a file to save into.
        QCOMPARE(read_file(deleted), QByteArray());
        QVERIFY(!dialog.recover_all_btn->isEnabled());
    }

    void a_recovered_text_is_not_autosaved_before_the_user_saves_it()
    {
        Fixture f;
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Autosave"), 1);
        const QString a = f.file("a.txt", "on disk\n");
        const tavri::RecoveryEntry entry = recovered_entry(a);
        QVERIFY(tavri::write_recovery_entry(folder(), entry));
        RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
        dialog.recover_btns[0]->click();
        EditorTab* tab = f.tab(0);
        type(tab, QStringLiteral("more"));
        // That nothing is written cannot be polled for, so the test lets a fixed time pass and
        // then looks at the file.
        QTest::qWait(1500);
        QCOMPARE(read_file(a), QByteArray("on disk\n"));
        QVERIFY(tab->is_unsaved());
        // The user's own save writes it, and autosave goes on from there.
        QVERIFY(f.window->save_file(tab));
        QCOMPARE(read_file(a), QByteArray("recovered\nmore"));
        type(tab, QStringLiteral("!"));
        // No save is called for the "!": it reaches the disk through autosave, which the user's
        // save has set going again.
        QTRY_COMPARE_WITH_TIMEOUT(read_file(a), QByteArray("recovered\nmore!"), 5000);
    }

    void a_renamed_or_linked_entry_is_not_offered_again_after_the_save_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("renamed") << false;
        QTest::newRow("hard-linked") << true;
    }
    void a_renamed_or_linked_entry_is_not_offered_again_after_the_save()
    {
        QFETCH(bool, linked);
        Fixture f;
        const QString a = f.file("a.txt", "on disk\n");
        const tavri::RecoveryEntry entry = recovered_entry(a);
        QVERIFY(tavri::write_recovery_entry(folder(), entry));
        const QString other = folder() + "/other.rec";
        // Either way a copy lies under a name that does not follow from the path of its file, so
        // removing entry_of(a) alone would leave other.rec behind. Renamed, it is the only copy
        // and gives one row; linked, the same content has two names and gives two rows.
        QVERIFY(linked ? ::link(QFile::encodeName(entry_of(a)).constData(),
                                                                    QFile::encodeName(other).constData()) == 0
                       : QFile::rename(entry_of(a), other));
        {
            // The dialog is gone before the tab is saved, so the removal cannot depend on it being
            // open.
            RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
            QCOMPARE(dialog.table->rowCount(), linked ? 2 : 1);
            dialog.recover_all();
        }
        QCOMPARE(f.tab(0)->document_text(), entry.text);
        QVERIFY(f.tab(0)->save());
        tavri::RecoveryQueue::wait();
        QCOMPARE(tavri::list_recovery_entries(folder()).size(), 0);
    }

    void the_next_start_offers_a_save_cut_short_with_the_file_put_back()
    {
        Fixture f;
        // What a kill between writing "new\n" over "old text\n" in place and the cut leaves.
        const QString a = f.file("a.txt", "new\ntext\n");
        // The four bytes of "new\n" took the place of "old ", and "text\n" is the tail not yet cut
        // off. The backup holds both versions: the old bytes go back into the file, the new text
        // opens in a tab as unsaved.
        QVERIFY(tavri::write_save_backup(folder(), {a, QDateTime::currentDateTimeUtc(), "old text\n", "new\n"}));
        QString state;
        // The offer blocks while its dialog is open, so the row is read and the button clicked
        // from inside. The state is copied out to be checked after the dialog has closed.
        ModalScript::run([&] { RecoveryDialog::offer(f.window.get()); },
                         {[&state](QWidget* modal) {
                             auto dialog = qobject_cast<RecoveryDialog*>(modal);
                             QVERIFY(dialog);
                             state = dialog->table->item(0, 2)->text();
                             dialog->recover_all_btn->click();
                         }});
        QVERIFY2(state.contains(QStringLiteral("put back")), qPrintable(state));
        QCOMPARE(read_file(a), QByteArray("old text\n"));
        QCOMPARE(f.tab(0)->document_text(), QStringLiteral("new\n"));
        QVERIFY(f.tab(0)->is_unsaved());
        QVERIFY(!QFileInfo::exists(tavri::save_backup_path(folder(), a)));
    }

    // Hundreds of copies: the dialog fits on the screen and its table scrolls, and Recover all
    // opens every one.
    void many_copies_scroll_and_recover_all()
    {
        Fixture f;
        const int count = 250;
        for (int n = 0; n < count; ++n) {
            tavri::RecoveryEntry entry;
            entry.file = f.file(QStringLiteral("f%1.txt").arg(n), "before\n");
            entry.encoding = QStringLiteral("utf-8");
            entry.time = QDateTime::currentDateTimeUtc();
            entry.text = QStringLiteral("after %1\n").arg(n);
            QVERIFY(tavri::write_recovery_entry(folder(), entry));
        }
        RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(dialog.height() <= dialog.screen()->availableGeometry().height(), qPrintable(QString::number(dialog.height())));
        // A maximum above zero means that the rows do not all fit and the table really scrolls.
        QVERIFY(dialog.table->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog.rect().contains(dialog.recover_all_btn->geometry()));
        dialog.recover_all_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.count(), count, 60000);
        QTRY_VERIFY(!f.tab(count - 1)->is_loading());
        // Samples the first, middle and last tabs. The expected number comes from the tab's own
        // file name, f17 giving "17", so the tabs may open in any order.
        for (int n : {0, count / 2, count - 1})
            QCOMPARE(f.tab(n)->document_text(), QStringLiteral("after %1\n").arg(QFileInfo(f.tab(n)->file).baseName().mid(1)));
        QVERIFY(!dialog.recover_all_btn->isEnabled());
    }

    void no_copies_no_dialog()
    {
        Fixture f;
        // An empty script expects no dialog, so one that opened would be counted as unexpected.
        // The folder is empty here, as init has just removed it.
        ModalScript script;
        RecoveryDialog::offer(f.window.get());
        QCOMPARE(script.unexpected, 0);
    }
};

TAVRI_TEST_MAIN(TestRecovery)
#include "test_recovery.moc"
