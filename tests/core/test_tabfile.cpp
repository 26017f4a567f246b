// The file behind an editor, without any editor: reading on a worker, writing, watching, moving,
// autosave and recovery copies.
#include "defaults.h"
#include "recovery.h"
#include "settings.h"
#include "tabfile.h"
#include "tavritest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <unistd.h>

using tavri::test::read_file;
using tavri::test::write_file;

// Tests work on real files in a temporary folder and on the application's own settings. Answers of
// a load and notices of the watcher come through the event loop, so a test has to wait with a spy
// or QTest::qWait before it looks at them.
class TestTabFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString at(const QString& name) const { return dir.filePath(name); }

    // TabFile takes no encoding as an argument: it looks this setting up when it loads and when it
    // writes. A test must therefore set it before the call it is meant for.
    static void set_encoding(const QString& encoding)
    {
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), encoding);
    }

    // The answer of a load started just now, taken from the event loop.
    static tavri::LoadedText loaded_by(TabFile& file, bool fingerprint_later = false)
    {
        // The spy stands before the load starts, so the answer cannot slip past it. After ten
        // seconds without an answer the caller gets a default LoadedText.
        QSignalSpy spy(&file, &TabFile::text_loaded);
        file.start_load(fingerprint_later);
        if (!spy.wait(10000))
            return {};
        return spy.takeFirst().at(0).value<tavri::LoadedText>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy keeps arguments as QVariant, and signals queued between threads copy them by
        // type; both need these types known to the meta-object system.
        qRegisterMetaType<tavri::LoadedText>();
        qRegisterMetaType<tavri::TextFingerprint>();
    }

    // Runs before each test and each data row. The encoding is set back because some tests change
    // it, and the folder is made again because removeRecursively() deletes the folder itself along
    // with its files.
    void init()
    {
        set_encoding(QStringLiteral("utf-8"));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    // Backslashes become slashes on every platform, not on Windows alone; folder and name are then
    // taken from the changed path. The file need not exist.
    void names_follow_the_path()
    {
        TabFile file(QStringLiteral("C:\\work\\notes.txt"));
        QCOMPARE(file.path(), QStringLiteral("C:/work/notes.txt"));
        QCOMPARE(file.folder(), QStringLiteral("C:/work"));
        QCOMPARE(file.name(), QStringLiteral("notes.txt"));
    }

    // Small and large files alike come from the worker: the caller only starts the reading.
    void reads_on_a_worker()
    {
        write_file(at("a.py"), "one\r\ntwo\n");
        TabFile file(at("a.py"));
        file.start_load();
        QVERIFY(file.is_reading());
        // A spy made after start_load() still misses nothing: the answer is handed over by the
        // event loop, which has not run since.
        QSignalSpy spy(&file, &TabFile::text_loaded);
        QVERIFY(spy.wait(10000));
        const auto loaded = spy.takeFirst().at(0).value<tavri::LoadedText>();
        QCOMPARE(loaded.outcome, tavri::LoadedText::Outcome::Loaded);
        // The text has line feeds only, and the fingerprint is that of this text, not of the
        // bytes. The size below is the file's own: "one\r\n" is 5 bytes and "two\n" 4, so 9, while
        // the text has 8 characters.
        QCOMPARE(loaded.text, QStringLiteral("one\ntwo\n"));
        QVERIFY(file.saved_text().matches(u"one\ntwo\n"));
        QCOMPARE(file.disk_size(), 9);
        QVERIFY(file.disk_mtime_ms() > 0);
        QVERIFY(!file.is_reading());
        // Waiting instead of the event loop takes the same answer once, at once.
        TabFile waited(at("a.py"));
        QSignalSpy waited_spy(&waited, &TabFile::text_loaded);
        waited.start_load();
        QVERIFY(waited.wait_for_load(10000));
        QCOMPARE(waited_spy.size(), 1);
        // The worker's queued answer may still be on its way after wait_for_load() has delivered
        // the text. Running the event loop shows that it is not told a second time.
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(waited_spy.size(), 1);
    }

    void large_text_comes_before_its_fingerprint()
    {
        // 300 KiB of one letter. As the text is plain ASCII, its length in characters equals the
        // size in bytes, which the check on the loaded text relies on.
        const QByteArray data(300 * 1024, 'x');
        write_file(at("big.txt"), data);
        TabFile file(at("big.txt"));
        QSignalSpy fingerprints(&file, &TabFile::fingerprint_ready);
        // With fingerprint_later the text is told first and the fingerprint follows in a signal of
        // its own. The spy for it is made before the load, since it may come while the test is
        // still looking at the text.
        const tavri::LoadedText loaded = loaded_by(file, true);
        QCOMPARE(loaded.text.size(), data.size());
        QTRY_COMPARE_WITH_TIMEOUT(fingerprints.size(), 1, 10000);
        // saved_text() is compared only after fingerprint_ready; before that signal there is no
        // ground to expect a match.
        QVERIFY(file.saved_text().matches(QString::fromLatin1(data)));
        QVERIFY(!file.is_reading());
    }

    void cancelled_load_tells_nothing()
    {
        write_file(at("a.txt"), "text");
        TabFile file(at("a.txt"));
        QSignalSpy spy(&file, &TabFile::text_loaded);
        file.start_load();
        file.cancel_load();
        // With the load cancelled there is nothing to wait for, so the answer is false. The pause
        // after it gives a worker that had already started the time to finish, and its result must
        // be dropped.
        QVERIFY(!file.wait_for_load(50));
        QTest::qWait(100);
        QCOMPARE(spy.size(), 0);
    }

    // Failed means that no bytes were read or the encoding is unknown; Undecodable means that the
    // bytes were read but are not text in that encoding.
    void what_cannot_be_read_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("outcome");
        const int failed = int(tavri::LoadedText::Outcome::Failed);
        QTest::newRow("missing") << "missing.txt" << QByteArray() << "utf-8" << failed;
        QTest::newRow("folder") << "folder" << QByteArray() << "utf-8" << failed;
        QTest::newRow("unknown encoding") << "a.txt" << QByteArray("a") << "no-such" << failed;
        // The length is given because the literal would otherwise end at the NUL. UTF-8 itself
        // allows a NUL, so it is the loading that takes such a file for binary.
        QTest::newRow("binary") << "a.bin" << QByteArray("a\0b", 3) << "utf-8"
                                << int(tavri::LoadedText::Outcome::Undecodable);
        QTest::newRow("invalid in the encoding") << "a.txt" << QByteArray("caf\xc3\xa9") << "ascii"
                                                 << int(tavri::LoadedText::Outcome::Undecodable);
    }

    void what_cannot_be_read()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, encoding);
        QFETCH(int, outcome);
        // The row "missing" has no data, so nothing is made on disk for it; "folder" puts a folder
        // where the file should be.
        if (name == QLatin1String("folder"))
            QDir().mkpath(at(name));
        else if (!data.isEmpty())
            write_file(at(name), data);
        // Set before the load, which reads the setting.
        set_encoding(encoding);
        TabFile file(at(name));
        const tavri::LoadedText loaded = loaded_by(file);
        QCOMPARE(int(loaded.outcome), outcome);
        // Only a failed load is expected to explain itself, with a message that holds the path.
        if (loaded.outcome == tavri::LoadedText::Outcome::Failed)
            QVERIFY2(loaded.error.contains(at(name)), qPrintable(loaded.error));
        // A size of -1 says that no state of the disk is known. It stays so for undecodable files
        // too, although their bytes were read.
        QCOMPARE(file.disk_size(), -1);
    }

    void writes_in_the_encoding_of_the_moment()
    {
        write_file(at("a.txt"), "old");
        TabFile file(at("a.txt"));
        loaded_by(file);
        QSignalSpy saved(&file, &TabFile::saved);
        // The file was loaded as UTF-8, and the setting changes before the write. The write must
        // follow the setting and not the encoding of the load.
        set_encoding(QStringLiteral("utf-16"));
        QString reason;
        QVERIFY2(file.write(QStringLiteral("été"), &reason), qPrintable(reason));
        QCOMPARE(saved.size(), 1);
        // The byte-order mark FF FE and then three characters of two bytes each, low byte first: 2
        // + 3 * 2 = 8 bytes. The length is given because the literal holds NULs.
        QCOMPARE(read_file(at("a.txt")), QByteArray("\xff\xfe\xe9\x00t\x00\xe9\x00", 8));
        QVERIFY(file.saved_text().matches(u"été"));
        QCOMPARE(file.disk_size(), 8);
    }

    void failed_write_keeps_file_and_state_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("read_only_folder");
        QTest::newRow("not in the encoding") << "ascii" << false;
        QTest::newRow("folder not writable") << "utf-8" << true;
    }

    // Whatever stops the write, the file on disk and what the object knows of it must both stay as
    // the load left them, so that the unsaved text still counts as unsaved.
    void failed_write_keeps_file_and_state()
    {
        QFETCH(QString, encoding);
        QFETCH(bool, read_only_folder);
        const QString folder = tavri::test::make_folder(dir.path(), QStringLiteral("sub"));
        const QString path = QDir(folder).filePath(QStringLiteral("a.txt"));
        write_file(path, "old");
        TabFile file(path);
        loaded_by(file);
        set_encoding(encoding);
        // File and folder are both closed to writing, so neither writing into the file nor putting
        // a new one in its place can succeed.
        if (read_only_folder) {
            QFile(path).setPermissions(QFileDevice::ReadOwner);
            QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QSignalSpy saved(&file, &TabFile::saved);
        QString reason;
        const bool written = file.write(QStringLiteral("nouveau é"), &reason);
        // Permissions are given back before the first check: a failed check leaves the function at
        // once, and init() could then not delete the folder for the next row.
        QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // For root the permission bits do not hold, so the write succeeds and this row proves
        // nothing.
        if (read_only_folder && ::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(!written);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(saved.size(), 0);
        QCOMPARE(read_file(path), QByteArray("old"));
        QVERIFY(file.saved_text().matches(u"old"));
        // The refused write must not leave the object with a size or time that the file does not
        // have.
        QVERIFY(!file.disk_state_differs());
    }

    // Another program's change is told; the object's own writes are not.
    void watches_the_file()
    {
        write_file(at("a.txt"), "one");
        TabFile file(at("a.txt"));
        loaded_by(file);
        file.watch();
        QSignalSpy changed(&file, &TabFile::changed_on_disk);
        QSignalSpy deleted(&file, &TabFile::deleted_on_disk);
        QVERIFY(file.write(QStringLiteral("two")));
        // A notice of the object's own write would come late, through the event loop. The pause
        // gives it time to arrive, so that a count of 0 means something.
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        // The size goes from 3 to 13 bytes, so the file differs in more than its time stamp.
        write_file(at("a.txt"), "three, longer");
        // At least one, not exactly one: a single write can reach a file watcher as several
        // changes.
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 1, 10000);
        QVERIFY(file.disk_state_differs());
        QFile::remove(at("a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(deleted.size() >= 1, 10000);
        // Made again: watched again.
        changed.clear();
        // The deletion took the file from under the watch. The notice expected here shows that the
        // object looks for the path again by itself, with no new call of watch().
        write_file(at("a.txt"), "back again");
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 1, 10000);
    }

    // The file moved on disk: the object follows, watches the new path and leaves the old one.
    void rename_to_moves_everything()
    {
        write_file(at("a.txt"), "one");
        TabFile file(at("a.txt"));
        loaded_by(file);
        file.watch();
        QSignalSpy renamed(&file, &TabFile::renamed);
        // The test moves the file itself. rename_to() is told of a move that has already happened
        // and changes only what the object knows.
        QVERIFY(QFile::rename(at("a.txt"), at("b.txt")));
        file.rename_to(at("b.txt"));
        QCOMPARE(file.path(), at("b.txt"));
        QCOMPARE(file.name(), QStringLiteral("b.txt"));
        QCOMPARE(renamed.size(), 1);
        // The signal carries the old path first, then the new one.
        QCOMPARE(renamed.at(0).at(0).toString(), at("a.txt"));
        QCOMPARE(renamed.at(0).at(1).toString(), at("b.txt"));
        // The file is the same file: nothing changed on disk.
        QVERIFY(!file.disk_state_differs());
        QSignalSpy changed(&file, &TabFile::changed_on_disk);
        // A new file at the old path is no business of this object any more; a notice here would
        // mean that the old watch was still in place.
        write_file(at("a.txt"), "a new file where the old one was");
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        write_file(at("b.txt"), "changed by another program");
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 1, 10000);
        // A save must go to the new path. Written to the old one, it would replace a file that has
        // nothing to do with this object.
        QVERIFY(file.write(QStringLiteral("saved")));
        QCOMPARE(read_file(at("b.txt")), QByteArray("saved"));
        QCOMPARE(read_file(at("a.txt")), QByteArray("a new file where the old one was"));
    }

    // The paths need not exist, as the rule works on their text. A path follows when it equals the
    // moved path or goes on with a slash after it; the rest is then put behind the new path:
    // "/p/src/x/y/a.py" with "/p/src" moved to "/q" gives "/q/x/y/a.py".
    void follow_rename_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("moved_from");
        QTest::addColumn<QString>("moved_to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the file") << "/p/a.py" << "/p/a.py" << "/p/b.py" << "/p/b.py";
        QTest::newRow("in the folder") << "/p/src/a.py" << "/p/src" << "/p/lib" << "/p/lib/a.py";
        QTest::newRow("deep in the folder") << "/p/src/x/y/a.py" << "/p/src" << "/q" << "/q/x/y/a.py";
        // "/p/srcs" begins with "/p/src" but is another folder. Comparing beginnings without the
        // slash would move this file by mistake.
        QTest::newRow("a folder with a longer name") << "/p/srcs/a.py" << "/p/src" << "/p/lib" << "/p/srcs/a.py";
        QTest::newRow("another file") << "/p/a.pyc" << "/p/a.py" << "/p/b.py" << "/p/a.pyc";
        QTest::newRow("the folder's parent") << "/p/a.py" << "/p/src" << "/p/lib" << "/p/a.py";
    }

    // Every open file under a moved path follows, and no other.
    void follow_rename()
    {
        QFETCH(QString, open);
        QFETCH(QString, moved_from);
        QFETCH(QString, moved_to);
        QFETCH(QString, expected);
        TabFile file(open);
        // Two objects may hold the same path. The static call gets neither of them and still has
        // to find both.
        TabFile second(open);
        const int count = TabFile::follow_rename(moved_from, moved_to);
        QCOMPARE(file.path(), expected);
        QCOMPARE(second.path(), expected);
        // The count is of objects, not of paths: 2 when the two follow, 0 when the path stays.
        QCOMPARE(count, expected == open ? 0 : 2);
    }

    void autosave_waits_on_its_timer()
    {
        write_file(at("a.txt"), "one");
        TabFile file(at("a.txt"));
        QVERIFY(!file.autosave_pending());
        // The timer runs for one second, but no event loop turns in this test, so it cannot fire
        // and nothing is saved behind the test's back.
        file.schedule_autosave();
        QVERIFY(file.autosave_pending());
        QVERIFY(file.autosave_timer->isActive());
        QCOMPARE(file.autosave_timer->interval(), 1000);
        // Dropping the save has to stop the timer too, or it would still fire later.
        file.drop_pending_save();
        QVERIFY(!file.autosave_pending());
        QVERIFY(!file.autosave_timer->isActive());
        // A hold lasts until it is lifted or until write() succeeds, as here.
        file.hold_autosave(true);
        QVERIFY(file.write(QStringLiteral("two")));
        QVERIFY2(!file.autosave_held(), "the user's own save ends the hold");
    }

    // A copy is asked for a second after changes; a move takes the copy to the new name.
    void recovery_copies_follow_the_file()
    {
        write_file(at("a.txt"), "one");
        TabFile file(at("a.txt"));
        loaded_by(file);
        QSignalSpy due(&file, &TabFile::recovery_due);
        // text_changed() only starts a timer. When that runs out, recovery_due asks the owner for
        // the text, and the owner answers with send_recovery_copy(); the object itself does not
        // hold the unsaved text.
        file.text_changed();
        QVERIFY(file.recovery_timer_active());
        QVERIFY(due.wait(5000));
        file.send_recovery_copy(QStringLiteral("unsaved"), false);
        // Copies are written and removed through a queue. Each look into the recovery folder comes
        // after this wait, as it could otherwise see the state before the last request.
        tavri::RecoveryQueue::wait();
        const QString folder = tavri::recovery_folder(tavri::CONFIG_PATH());
        // Gives the original paths named by the copies in the folder. A listing without a readable
        // entry names no file and is passed over.
        auto files_in = [&] {
            QStringList files;
            for (const tavri::RecoveryListing& listing : tavri::list_recovery_entries(folder))
                if (listing.entry)
                    files.append(listing.entry->file);
            return files;
        };
        QCOMPARE(files_in(), QStringList{at("a.txt")});
        QVERIFY(QFile::rename(at("a.txt"), at("b.txt")));
        due.clear();
        file.rename_to(at("b.txt"));
        tavri::RecoveryQueue::wait();
        // The copy under the old name is gone at once. Left there, it would offer text for a path
        // that no longer exists.
        QCOMPARE(files_in(), QStringList());
        // The editor is asked for the text again, to copy it under the new name.
        QVERIFY(due.wait(5000));
        file.send_recovery_copy(QStringLiteral("unsaved"), false);
        tavri::RecoveryQueue::wait();
        QCOMPARE(files_in(), QStringList{at("b.txt")});
        // Once the text is in the file there is nothing left to recover, so a successful write
        // removes the copy.
        QVERIFY(file.write(QStringLiteral("saved")));
        tavri::RecoveryQueue::wait();
        QCOMPARE(files_in(), QStringList());
    }
};

TAVRI_TEST_MAIN(TestTabFile)
#include "test_tabfile.moc"
