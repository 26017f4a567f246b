/*
 * Checks recovery entries from encoding to listing and removal. The sample function builds an
 * entry with fixed times and sizes, write_recovery_entry stores it, and list_recovery_entries
 * reads the folder back, giving an entry or an error for each file. Each run gets a new folder
 * path that doesn't exist yet, so a write has to create the folder as well. The queue test goes
 * through RecoveryQueue instead and must wait for its jobs before it looks at the folder.
 */
#include "recovery.h"
#include "tavritest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;

    // Both times have a millisecond part, 123 and 456, so a format that kept whole seconds only
    // would fail the round trip. The bad_time row also depends on the year this entry time falls
    // in.
    static RecoveryEntry sample(const QString& file, const QString& encoding, const QString& text)
    {
        RecoveryEntry entry;
        entry.file = file;
        entry.encoding = encoding;
        entry.time = QDateTime::fromMSecsSinceEpoch(1765800000123, Qt::UTC);
        entry.disk_size = 42;
        entry.disk_mtime_ms = 1765700000456;
        entry.text = text;
        return entry;
    }

    // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
    // gives -1, which can't equal a real mode, so a missing path fails the comparison.
    static int mode_of(const QString& path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 07777);
    }

private Q_SLOTS:
    void init()
    {
        // The counter outlives each call, so data rows get config1/recovery, config2/recovery and
        // so on, and no row sees another's entries.
        static int n = 0;
        folder = dir.path() + QStringLiteral("/config%1/recovery").arg(++n);
    }

    void round_trip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "/home/u/a.py" << "utf-8" << "print(1)\n";
        QTest::newRow("empty text") << "/home/u/empty.txt" << "utf-8" << "";
        QTest::newRow("non-ascii, legacy encoding") << "/home/u/привет.txt" << "cp1251"
                                                     << QStringLiteral("Привет, мир\n\u00a0tab\tend \u2028 😀");
        // The header is made of lines, so a raw line break in the path would split it. The "%20"
        // must also come back as these three characters and not as a space.
        QTest::newRow("path with line break and spaces") << "/tmp/a b\nc %20.txt" << "koi8-r" << "x\n\n\ny";
        // Blank lines and a second header inside the text must be taken as text: the reader may
        // not look for the header's end or start again past the first one.
        QTest::newRow("text that looks like a header") << "/h/f" << "utf-8" << "\n\nTAVRI-RECOVERY 1\npath x\n";
    }
    void round_trip()
    {
        QFETCH(QString, file);
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        const RecoveryEntry entry = sample(file, encoding, text);
        QString error;
        QVERIFY2(write_recovery_entry(folder, entry, &error), qPrintable(error));
        const QList<RecoveryListing> listed = list_recovery_entries(folder);
        // The size is checked first because the lines below index listed[0].
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed[0].entry, qPrintable(listed[0].error));
        const RecoveryEntry& back = *listed[0].entry;
        QCOMPARE(back.file, file);
        QCOMPARE(back.encoding, encoding);
        QCOMPARE(back.text, text);
        QCOMPARE(back.time, entry.time);
        QCOMPARE(back.disk_size, entry.disk_size);
        QCOMPARE(back.disk_mtime_ms, entry.disk_mtime_ms);
        QCOMPARE(listed[0].entry_path, recovery_entry_path(folder, file));
    }

    void only_the_user_can_read()
    {
        QDir().mkpath(folder);
        // Qt gives owner, user, group and others one hex digit each, so 0x7755 means mode 0755.
        // The write has to narrow an existing folder to 0700, not just create new ones that way.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));  // a folder made too open
        QVERIFY(write_recovery_entry(folder, sample("/a", "utf-8", "secret")));
        QCOMPARE(mode_of(folder), 0700);
        QCOMPARE(mode_of(recovery_entry_path(folder, "/a")), 0600);
        // Only the entry itself is left: no temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void rewriting_replaces_and_removing_empties()
    {
        QVERIFY(write_recovery_entry(folder, sample("/a", "utf-8", "one")));
        QVERIFY(write_recovery_entry(folder, sample("/a", "utf-8", "two")));
        QVERIFY(write_recovery_entry(folder, sample("/b", "utf-8", "other")));
        QList<RecoveryListing> listed = list_recovery_entries(folder);
        QCOMPARE(listed.size(), 2);
        // No listing order is assumed: each entry may hold either text, but "one" must have been
        // replaced.
        for (const RecoveryListing& l : listed)
            QVERIFY(l.entry && (l.entry->text == "two" || l.entry->text == "other"));
        QVERIFY(remove_recovery_entry(folder, "/a"));
        QVERIFY(remove_recovery_entry(folder, "/a"));  // nothing left to remove is no failure
        QVERIFY(remove_recovery_entry(folder, "/b"));
        QVERIFY(list_recovery_entries(folder).isEmpty());
        QVERIFY(list_recovery_entries(dir.path() + "/no such folder").isEmpty());
    }

    void damaged_entries_are_reported_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The rows below each spoil one thing in this valid entry. Where replace finds nothing,
        // the bytes stay valid, decoding succeeds and the row fails, so a changed format can't
        // slip by unnoticed.
        const QByteArray good = encode_recovery_entry(sample("/a", "utf-8", "Grüße aus der Datei\n"));
        QByteArray other_version = good;
        other_version.replace("TAVRI-RECOVERY 1\n", "TAVRI-RECOVERY 2\n");
        QByteArray flipped = good;
        // One byte is swapped for another, so the length stays right and a length check alone
        // wouldn't notice.
        flipped[flipped.size() - 3] = 'X';
        QByteArray bad_time = good;
        bad_time.replace("time 2025", "time xx25");
        QByteArray missing_key = good;
        missing_key.replace("encoding utf-8\n", "");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other program's file") << QByteArray("hello\n\nworld");
        QTest::newRow("other version") << other_version;
        QTest::newRow("truncated in the text") << good.left(good.size() - 4);
        QTest::newRow("truncated in the header") << good.left(30);
        QTest::newRow("bytes added") << good + "more";
        QTest::newRow("text changed") << flipped;
        QTest::newRow("bad time") << bad_time;
        QTest::newRow("key missing") << missing_key;
        QTest::newRow("binary junk") << QByteArray(4096, '\xff');
    }
    void damaged_entries_are_reported()
    {
        QFETCH(QByteArray, data);
        QString error;
        QVERIFY(!decode_recovery_entry(data, &error));
        QVERIFY(!error.isEmpty());
        // Listed as damaged, with the reason, and removable.
        write_file(folder + "/bad.rec", data);
        // The listing takes in bad.rec although its name wasn't made by recovery_entry_path, and a
        // damaged file still gets its own line.
        const QList<RecoveryListing> listed = list_recovery_entries(folder);
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed[0].entry);
        QCOMPARE(listed[0].error, error);
        // Removal goes by the entry's own path, since a damaged entry can't say which file it
        // belonged to.
        QVERIFY(remove_recovery_file(listed[0].entry_path));
        QVERIFY(!QFileInfo::exists(folder + "/bad.rec"));
    }

    void disk_state_compares_size_and_time()
    {
        const QString file = dir.path() + "/watched.txt";
        write_file(file, "abc");
        const QFileInfo info(file);
        // The text has four characters and the file three, yet the state is Unchanged: only the
        // stored size and time are compared with the disk.
        RecoveryEntry entry = sample(file, "utf-8", "abcd");
        entry.disk_size = info.size();
        entry.disk_mtime_ms = info.lastModified().toMSecsSinceEpoch();
        QCOMPARE(disk_state(entry), DiskState::Unchanged);
        entry.disk_size = 4;
        QCOMPARE(disk_state(entry), DiskState::Changed);
        // The stored size is still wrong here, but a missing file is reported as Gone and not as
        // Changed.
        entry.file = dir.path() + "/gone.txt";
        QCOMPARE(disk_state(entry), DiskState::Gone);
        entry.file = dir.path() + "/gone folder/gone.txt";
        QCOMPARE(disk_state(entry), DiskState::FolderGone);
    }

    void queue_runs_in_order()
    {
        // A removal queued after a write is never undone by it.
        for (int i = 0; i < 5; ++i)
            RecoveryQueue::write(folder, sample("/q", "utf-8", QString(100000, QChar(u'a' + i))));
        // The removal must run after all five writes to /q. If a write ran later, /q would be
        // listed again and the size below would be 2.
        RecoveryQueue::remove(folder, "/q");
        RecoveryQueue::write(folder, sample("/r", "utf-8", "last"));
        // Without this wait the listing could be read while jobs are still pending.
        RecoveryQueue::wait();
        const QList<RecoveryListing> listed = list_recovery_entries(folder);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].entry->text, QStringLiteral("last"));
    }

    void unwritable_folder_fails_cleanly()
    {
        // A plain file can't hold a subfolder, so this fails even for root, whom permission bits
        // wouldn't stop.
        const QString blocked = dir.path() + "/blocked";
        write_file(blocked, "a file where the folder would go");
        QString error;
        QVERIFY(!write_recovery_entry(blocked + "/recovery", sample("/a", "utf-8", "x"), &error));
        QVERIFY(!error.isEmpty());
    }
};

TAVRI_TEST_MAIN(TestRecovery)
#include "test_recovery.moc"
