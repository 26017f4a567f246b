/*
 * Exercises the file operations on real files in a temporary folder, so links, modes, owners,
 * FIFOs and full disks behave as the system makes them behave. Qt Test calls init before every
 * test function and every data row, which gives each case its own root holding a small known set
 * of entries. Slots ending in _data fill the tables that their namesakes fetch. The backup folder
 * and the trash do not depend on root and outlive a case, so a test that leaves something in the
 * backup folder removes it again, and later counts rely on that.
 */
#include "defaults.h"
#include "fileops.h"
#include "recovery.h"
#include "tavritest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavri;
using tavri::test::read_file;
using tavri::test::write_file;

// QVERIFY, QCOMPARE and QSKIP return from the slot at once. Anything that must be undone, such as
// permissions or a mount, is therefore undone before the results are checked.
class TestFileOps : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Folder of the running case, set by init; no test should keep a path from an earlier case.
    QString root;
    // Plain joining without any cleaning, so a trailing slash in the argument reaches the function
    // under test. The paste tests depend on this.
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    // The same folder for all cases, since it is derived from the configuration path and not from
    // root. Settling works on the whole folder, so a stray backup from one test changes what
    // another one sees.
    static QString backups() { return recovery_folder(CONFIG_PATH()); }
    // Trashed items lie in the "files" folder below the trash. The folder need not exist yet;
    // listing it then gives no entries.
    QString trash_files() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    }

private Q_SLOTS:
    void init()
    {
        // Static, so it counts on across test functions and data rows: case1, case2 and so on.
        // Rows that rename or create things cannot disturb the next row.
        static int n = 0;
        root = dir.path() + QStringLiteral("/case%1").arg(++n);
        QDir().mkpath(root);
        // The tests use this text to prove that a refused or unrelated operation left the file
        // alone.
        write_file(at("exists.txt"), "keep me");
        QDir().mkpath(at("dir"));
    }

    void new_entry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("file");     // the file to open, relative; empty for none
        QTest::addColumn<QString>("folder");   // a folder that must now exist, relative
        QTest::newRow("file") << "a.txt" << true << "a.txt" << "";
        QTest::newRow("file in a subfolder") << "dir/b.py" << true << "dir/b.py" << "";
        QTest::newRow("folder") << "sub/" << true << "" << "sub";
        // The literal holds one backslash, which at the end of the name asks for a folder just as
        // a slash does.
        QTest::newRow("folder with backslash") << "sub2\\" << true << "" << "sub2";
        QTest::newRow("folder in a subfolder") << "dir/deeper/" << true << "" << "dir/deeper";
        // Naming a file that is already there succeeds and returns its path, while the two rows
        // below show that an existing folder is refused with or without the slash.
        QTest::newRow("existing file") << "exists.txt" << true << "exists.txt" << "";
        QTest::newRow("existing folder as folder") << "dir/" << false << "" << "";
        QTest::newRow("existing folder as file") << "dir" << false << "" << "";
        // Only the last part of the path may be new; folders on the way are not created.
        QTest::newRow("missing folder on the way") << "no/such/" << false << "" << "";
        QTest::newRow("file in a missing folder") << "no/x.txt" << false << "" << "";
    }
    void new_entry()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        const NewEntryResult result = create_new_entry(root, text);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.file, file.isEmpty() ? QString() : at(file));
        // exists.txt is left out because it keeps its 7 bytes; any other returned file was just
        // created and must be empty.
        if (!file.isEmpty() && file != QLatin1String("exists.txt"))
            QCOMPARE(QFileInfo(at(file)).size(), 0);
        if (!folder.isEmpty())
            QVERIFY(QFileInfo(at(folder)).isDir());
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
        // A refused entry must not leave a parent folder behind, which matters for the two "no/"
        // rows.
        QVERIFY(!QFileInfo::exists(at("no")));
    }

    void file_copy_keeps_content_times_and_permissions()
    {
        write_file(at("src.sh"), "#!/bin/sh\necho hi\n");
        // Whole seconds, so a file system with coarse time stamps still compares equal, and far
        // enough back that the time of copying cannot pass for it.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
        {
            // Setting the time needs an open file. The block closes it before the permissions
            // change and the copy starts.
            QFile f(at("src.sh"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        QVERIFY(QFile::setPermissions(at("src.sh"), permissions));
        // 37 bytes against the 18 of the source, so a copy that failed to shorten the target would
        // show leftover text.
        write_file(at("dir/src.sh"), "older and longer content that must go");

        QVERIFY(copy_file_with_metadata(at("src.sh"), at("dir/src.sh")));
        QCOMPARE(read_file(at("dir/src.sh")), QByteArray("#!/bin/sh\necho hi\n"));
        QCOMPARE(QFileInfo(at("dir/src.sh")).lastModified(), old);
        // Masks out the owner bits (0x7000) and the current user's bits (0x0700), which Qt reports
        // in addition to those set above. The group and other bits remain: 0x7050 is compared as
        // 0x0050.
        QCOMPARE(QFileInfo(at("dir/src.sh")).permissions() & ~QFileDevice::Permissions(0x7000 | 0x0700),
                 permissions & ~QFileDevice::Permissions(0x7000 | 0x0700));
        // Hidden entries are listed too, so a temporary file left beside the copy would be
        // noticed.
        QCOMPARE(QDir(at("dir")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"src.sh"});
        // A folder where the file would go is not replaced.
        QDir().mkpath(at("dir/exists.txt"));
        QVERIFY(!copy_file_with_metadata(at("exists.txt"), at("dir/exists.txt")));
        QVERIFY(QFileInfo(at("dir/exists.txt")).isDir());
    }

    void writing_keeps_the_file_itself()
    {
        // A second hard link, a mode of its own and (when the test may) another owner: all kept.
        write_file(at("a.py"), "old text\n");
        // Both names now share one inode. Renaming a new file over a.py would leave b.py with the
        // old text, so the write has to go into the existing file.
        QVERIFY(::link(QFile::encodeName(at("a.py")).constData(), QFile::encodeName(at("b.py")).constData()) == 0);
        QVERIFY(::chmod(QFile::encodeName(at("a.py")).constData(), 0640) == 0);
        // Giving a file away takes the superuser. For other users the owner checks below compare
        // against the test's own ids.
        if (::geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(at("a.py")).constData(), 65534, 65534) == 0);
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(at("a.py")).constData(), &before) == 0);

        QString error;
        QVERIFY2(write_file_atomically(at("a.py"), "new and longer text\n", &error), qPrintable(error));
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(at("a.py")).constData(), &after) == 0);
        // The same inode number shows that the file was written in place and not replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        // The mask drops the file type bits, which st_mode carries along with the permissions.
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(read_file(at("b.py")), QByteArray("new and longer text\n"));
        // Now 6 bytes over 20: without cutting the file to its new length, the tail of the longer
        // text would remain.
        QVERIFY2(write_file_atomically(at("a.py"), "short\n", &error), qPrintable(error));
        QCOMPARE(read_file(at("b.py")), QByteArray("short\n"));
        // No temporary file is left behind, and no backup once the file is whole.
        QCOMPARE(QDir(root).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
        // Matches nothing if the folder is missing, but a .save file left by any earlier test
        // would fail here.
        QCOMPARE(QDir(backups()).entryList({"*.save"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void what_is_no_regular_file_is_never_written_over()
    {
        // Nothing reads from this FIFO, so a plain blocking open for writing would hang the test.
        // The refusal has to come before that.
        QVERIFY(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600) == 0);
        QString error;
        QVERIFY(!write_file_atomically(at("fifo"), "text", &error));
        QVERIFY2(error.contains("not a regular file"), qPrintable(error));
        struct stat info {};
        // lstat looks at the entry itself: it must still be a FIFO, not a regular file put in its
        // place.
        QVERIFY(::lstat(QFile::encodeName(at("fifo")).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        QVERIFY(!write_file_atomically(at("dir"), "text", &error));
        QVERIFY(QFileInfo(at("dir")).isDir());
    }

    void a_kill_while_writing_in_place_loses_neither_text()
    {
        const QByteArray old = "the old text, longer than the new one\n";
        const QByteArray fresh = "new text\n";
        write_file(at("k.txt"), old);
        // The second link makes the save go in place, which is where the hook below is called.
        QVERIFY(::link(QFile::encodeName(at("k.txt")).constData(), QFile::encodeName(at("k2.txt")).constData()) == 0);
        // A child writes and is killed after the new bytes and before the file is cut to their length.
        const pid_t child = ::fork();
        // The hook is set in the child's copy of memory only, so the parent's later writes are
        // unaffected. If the hook did not fire, the child would leave through _exit, without
        // running the parent's exit handlers, and the signal check below would fail.
        if (child == 0) {
            // SIGKILL cannot be caught, so no destructor or cleanup code gets to tidy up, as in a
            // real crash.
            testing::after_in_place_write = [] { ::raise(SIGKILL); };
            write_file_atomically(at("k.txt"), fresh);
            ::_exit(0);
        }
        int status = 0;
        // Waiting also ensures that the child is done with the files before they are read.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The 9 new bytes cover "the old t", so the file reads "new text\n" followed by "ext,
        // longer than the new one\n". Neither text is whole on disk, and only the backup holds
        // both.
        QCOMPARE(read_file(at("k.txt")), fresh + old.mid(fresh.size()));
        const auto backup = decode_save_backup(read_file(save_backup_path(backups(), at("k.txt"))));
        QVERIFY(backup);
        QCOMPARE(backup->file, at("k.txt"));
        QCOMPARE(backup->old_bytes, old);
        QCOMPARE(backup->new_bytes, fresh);

        // The next start puts the old bytes back and offers the new text as a recovery copy.
        const QList<SettledSave> settled = settle_interrupted_saves(backups(), QStringLiteral("utf-8"));
        // Exactly one, which also requires that earlier tests left no backups in the shared
        // folder.
        QCOMPARE(settled.size(), 1);
        QVERIFY(settled[0].note.contains("put back"));
        // Read through the other name: the old bytes must go back into the same inode, or k2.txt
        // would keep the mixture.
        QCOMPARE(read_file(at("k2.txt")), old);
        const auto entry = decode_recovery_entry(read_file(recovery_entry_path(backups(), at("k.txt"))));
        QVERIFY(entry);
        QCOMPARE(entry->text, QString::fromUtf8(fresh));
        // The recovery copy has to be based on the restored file; the mixture found at the start
        // would make it look changed by someone else.
        QCOMPARE(disk_state(*entry), DiskState::Unchanged);
        QVERIFY(!QFileInfo::exists(save_backup_path(backups(), at("k.txt"))));
        // The entry lies in the shared folder and would otherwise outlive this case.
        QVERIFY(remove_recovery_entry(backups(), at("k.txt")));
    }

    void settling_an_interrupted_save_data()
    {
        QTest::addColumn<QByteArray>("on_disk");   // the file as the start finds it; "-" for none
        QTest::addColumn<bool>("offered");         // the new text becomes a recovery copy
        QTest::addColumn<QByteArray>("after");     // the file afterwards
        // The disk already holds the new text, so there is nothing to offer and only the backup
        // goes away.
        QTest::newRow("written whole after all") << QByteArray("new!\n") << false << QByteArray("new!\n");
        QTest::newRow("nothing written yet") << QByteArray("old text\n") << true << QByteArray("old text\n");
        // Two bytes of "new!\n" over "old text\n": "ne" and then "d text\n". Such a start of the
        // new text with the rest of the old one is recognised as an interrupted write and undone.
        QTest::newRow("half written") << QByteArray("ned text\n") << true << QByteArray("old text\n");
        // Fits neither text nor a mixture of them, so the file is left as found and the new text
        // is only offered.
        QTest::newRow("changed by another program since") << QByteArray("other\n") << true << QByteArray("other\n");
        // A deleted file is not brought back; its new text still becomes a recovery copy.
        QTest::newRow("deleted since") << QByteArray("-") << true << QByteArray("-");
    }
    void settling_an_interrupted_save()
    {
        QFETCH(QByteArray, on_disk);
        QFETCH(bool, offered);
        QFETCH(QByteArray, after);
        const QString file = at("s.txt");
        if (on_disk != "-")
            write_file(file, on_disk);
        // Writing the backup directly stands for the interrupted save, so no process has to be
        // killed for each row.
        QVERIFY(write_save_backup(backups(), SaveBackup{file, QDateTime::currentDateTimeUtc(), "old text\n", "new!\n"}));
        settle_interrupted_saves(backups(), QStringLiteral("utf-8"));
        QCOMPARE(QFileInfo::exists(file) ? read_file(file) : QByteArray("-"), after);
        QVERIFY(!QFileInfo::exists(save_backup_path(backups(), file)));
        // In the first row no entry was written, so reading and decoding a missing file has to
        // give an empty result.
        const auto entry = decode_recovery_entry(read_file(recovery_entry_path(backups(), file)));
        QCOMPARE(bool(entry), offered);
        if (entry)
            QCOMPARE(entry->text, QStringLiteral("new!\n"));
        remove_recovery_entry(backups(), file);
    }

    void a_damaged_backup_is_kept_and_reported()
    {
        // The folder may not exist yet when this test is run alone.
        QDir().mkpath(backups());
        const QString damaged = backups() + "/damaged.save";
        // Ends after the path line, with neither the old nor the new text, so it cannot be
        // settled.
        write_file(damaged, "TAVRI-SAVE 1\npath x\n");
        const QList<SettledSave> settled = settle_interrupted_saves(backups(), QStringLiteral("utf-8"));
        QCOMPARE(settled.size(), 1);
        QVERIFY(settled[0].note.contains(damaged));
        QVERIFY(QFileInfo::exists(damaged));
        // Settling keeps it, so the test must remove it, or later looks at the folder would find
        // it again.
        QFile::remove(damaged);
    }

    void writing_a_lone_file_of_ours_keeps_its_mode_and_a_new_file_follows_the_umask()
    {
        write_file(at("run.sh"), "#!/bin/sh\n");
        // Execute bits and a closed "other" group: a file created afresh with default permissions
        // would not have this mode.
        QVERIFY(::chmod(QFile::encodeName(at("run.sh")).constData(), 0750) == 0);
        QVERIFY(write_file_atomically(at("run.sh"), "#!/bin/sh\necho hi\n"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(at("run.sh")).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0750));

        // The mask can only be read by setting one, so it is set to some value and put back at
        // once.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        QVERIFY(write_file_atomically(at("new.txt"), "x"));
        QVERIFY(::stat(QFile::encodeName(at("new.txt")).constData(), &info) == 0);
        // With a mask of 022, for example, 0666 becomes 0644.
        QCOMPARE(info.st_mode & 07777, mode_t(0666 & ~mask));
        // Writing through a link writes the file it names and keeps the link.
        QVERIFY(QFile::link(at("new.txt"), at("link.txt")));
        QVERIFY(write_file_atomically(at("link.txt"), "through the link"));
        QVERIFY(QFileInfo(at("link.txt")).isSymLink());
        QCOMPARE(read_file(at("new.txt")), QByteArray("through the link"));
    }

    void a_private_file_is_written_whole_for_its_owner_only()
    {
        // Over a readable file of the same name: the new file is the owner's alone, with no
        // temporary file left beside it.
        write_file(at("entry.rec"), "old entry");
        // Set explicitly so that the result does not depend on the umask. Unlike
        // write_file_atomically, the private write must not take over the old mode.
        QVERIFY(::chmod(QFile::encodeName(at("entry.rec")).constData(), 0644) == 0);
        QString error;
        QVERIFY2(write_private_file(at("entry.rec"), "new entry", &error), qPrintable(error));
        QCOMPARE(read_file(at("entry.rec")), QByteArray("new entry"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(at("entry.rec")).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // The extra parentheses keep the macro from splitting the list at its comma. The folder
        // "dir" is not listed, as only files are asked for.
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"entry.rec", "exists.txt"}));

        // A folder that is not there: a clear failure naming the path, and nothing written.
        QVERIFY(!write_private_file(at("missing/entry.rec"), "x", &error));
        QVERIFY2(error.contains(at("missing/entry.rec")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(at("missing")));
    }

    void a_writable_file_in_a_read_only_folder_is_written_in_place()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser may write into any folder");
        // Must come before the folder is closed for writing, since creating the file needs that
        // right.
        write_file(at("ro/a.txt"), "old");
        // Without write permission on the folder no temporary file can be created or renamed
        // there, but the file itself can still be opened for writing.
        QVERIFY(QFile::setPermissions(at("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString error;
        // The result is kept until the folder is writable again; a failing check here would return
        // early and leave a folder that the temporary directory cannot clear out.
        const bool ok = write_file_atomically(at("ro/a.txt"), "new", &error);
        QFile::setPermissions(at("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(read_file(at("ro/a.txt")), QByteArray("new"));
    }

    void a_full_disk_leaves_the_file_whole_and_says_so_data()
    {
        QTest::addColumn<bool>("linked");
        // The flag decides whether the file gets a second hard link, which switches the save from
        // replacing the file to writing into it.
        QTest::newRow("through a temporary file") << false;
        QTest::newRow("in place") << true;
    }
    void a_full_disk_leaves_the_file_whole_and_says_so()
    {
        QFETCH(bool, linked);
        const QString disk = at("disk");
        QDir().mkpath(disk);
        // The mount is tried only as the superuser, and a failed mount skips the test too.
        if (::geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}) != 0)
            QSKIP("a small file system cannot be mounted here");
        // 20000 bytes fit into the 64 KiB disk, but the 70000 written below exceed it even with
        // the old content's space reused, so both ways of saving run out of room.
        const QByteArray old(20000, 'o');
        write_file(disk + "/f.txt", old);
        if (linked)
            QVERIFY(::link(QFile::encodeName(disk + "/f.txt").constData(), QFile::encodeName(disk + "/g.txt").constData()) == 0);
        QString error;
        const bool ok = write_file_atomically(disk + "/f.txt", QByteArray(70000, 'n'), &error);
        // Everything is read before the unmount, which takes the files away, and checked after it,
        // so that a failure does not leave the disk mounted.
        const QByteArray after = read_file(disk + "/f.txt");
        const QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        QProcess::execute("umount", {disk});
        QVERIFY(!ok);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(after, old);
        // f.txt, and g.txt when linked; one more would be a leftover temporary file.
        QCOMPARE(left.size(), linked ? 2 : 1);
    }

    void paste_two_files_and_replace_one()
    {
        write_file(at("one.txt"), "1");
        write_file(at("two.txt"), "2");
        write_file(at("dir/two.txt"), "old two");
        // two.txt replaces its namesake in the folder without a question, and the sources stay, as
        // this is a copy.
        QVERIFY(paste_into({at("one.txt"), at("two.txt")}, at("dir")));
        QCOMPARE(read_file(at("dir/one.txt")), QByteArray("1"));
        QCOMPARE(read_file(at("dir/two.txt")), QByteArray("2"));
        QCOMPARE(read_file(at("one.txt")), QByteArray("1"));
    }

    void paste_a_file_onto_itself_fails_and_keeps_it()
    {
        QVERIFY(!paste_into({at("exists.txt")}, root));
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
        // The same file spelled with a trailing slash. Comparing the path strings alone would not
        // notice that source and target are one.
        QVERIFY(!paste_into({at("exists.txt") + QStringLiteral("/")}, root));
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
    }

    void paste_copies_a_folder_tree()
    {
        write_file(at("tree/.hidden"), "h");
        write_file(at("tree/a/b/c.txt"), "c");
        QDir().mkpath(at("tree/empty"));
        // The link holds the relative path as given, which decides where a copy of it points.
        QVERIFY(QFile::link(QStringLiteral("a/b/c.txt"), at("tree/link")));
        // The trailing slash must not cost the folder its name: the copy goes to dir/tree, not
        // straight into dir.
        QVERIFY(paste_into({at("tree/")}, at("dir")));
        QCOMPARE(read_file(at("dir/tree/.hidden")), QByteArray("h"));
        QCOMPARE(read_file(at("dir/tree/a/b/c.txt")), QByteArray("c"));
        QVERIFY(QFileInfo(at("dir/tree/empty")).isDir());
        QVERIFY(QFileInfo(at("dir/tree/link")).isSymLink());
        // Copied as a link with its relative text, it resolves inside the new tree. A link
        // rewritten to an absolute path would still lead to the original.
        QCOMPARE(QFileInfo(at("dir/tree/link")).symLinkTarget(), at("dir/tree/a/b/c.txt"));
    }

    void paste_a_folder_over_its_namesake_stops_there()
    {
        write_file(at("tree/new.txt"), "new");
        write_file(at("dir/tree/old.txt"), "old");
        write_file(at("after.txt"), "after");
        // Folders are not merged. The failure at the first item also ends the paste, so after.txt
        // behind it is not copied.
        QVERIFY(!paste_into({at("tree"), at("after.txt")}, at("dir")));
        QVERIFY(!QFileInfo::exists(at("dir/tree/new.txt")));
        QCOMPARE(read_file(at("dir/tree/old.txt")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(at("dir/after.txt")));
    }

    void paste_a_folder_into_itself_copies_nothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("itself") << "tree";
        QTest::newRow("its subfolder") << "tree/sub";
        QTest::newRow("a deeper subfolder") << "tree/sub/deep";
    }
    void paste_a_folder_into_itself_copies_nothing()
    {
        QFETCH(QString, target);
        write_file(at("before.txt"), "b");
        write_file(at("tree/sub/deep/x.txt"), "x");
        // before.txt comes first and could be copied, yet it must not appear: the whole list is
        // checked before anything is written.
        QVERIFY(!paste_into({at("before.txt"), at("tree")}, at(target)));
        QVERIFY(!QFileInfo::exists(at(target + "/before.txt")));
        QVERIFY(!QFileInfo::exists(at(target + "/tree")));
        // A sibling whose name merely starts alike is no subfolder.
        QDir().mkpath(at("tree2"));
        // "tree2" begins with "tree", so a prefix test that ignores the path separator would
        // wrongly refuse this paste.
        QVERIFY(paste_into({at("tree")}, at("tree2")));
        QCOMPARE(read_file(at("tree2/tree/sub/deep/x.txt")), QByteArray("x"));
    }

    void paste_passes_over_what_is_neither_file_nor_folder()
    {
        write_file(at("one.txt"), "1");
        // A missing source is skipped without making the paste fail, and the items after it are
        // still copied.
        QVERIFY(paste_into({at("missing.txt"), at("one.txt")}, at("dir")));
        QCOMPARE(read_file(at("dir/one.txt")), QByteArray("1"));
        // An empty list counts as success.
        QVERIFY(paste_into({}, at("dir")));
    }

    void delete_moves_a_folder_tree_to_the_trash()
    {
        // A fresh home without a data folder, as on a first start.
        QVERIFY(QDir::home().absolutePath().startsWith(QDir::tempPath()));
        // This must still hold when the test starts, so no earlier test may create the data
        // folder.
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/.local/share")));
        write_file(at("gone/a/b.txt"), "b");
        write_file(at("gone/.h"), "h");
        const QString name = QStringLiteral("gone");
        // Gives 0 while the trash does not exist yet.
        const int before = QDir(trash_files()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        QVERIFY(trash_or_remove(at(name)));
        QVERIFY(!QFileInfo::exists(at(name)));
        const QStringList trashed = QDir(trash_files()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(trashed.size(), before + 1);
        bool found = false;
        // Looks for the content, not the name, because the trash may store an item under another
        // name.
        for (const QString& entry : trashed)
            found = found || read_file(trash_files() + "/" + entry + "/a/b.txt") == "b";
        QVERIFY(found);
        // Qt would put the item into the current folder when the user's data folder is missing.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/files/gone")));

        QVERIFY(trash_or_remove(at("exists.txt")));
        QVERIFY(!QFileInfo::exists(at("exists.txt")));
        // Nothing to remove is reported as failure, not as already done.
        QVERIFY(!trash_or_remove(at("missing")));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::newRow("file") << "exists.txt" << "renamed.txt" << true;
        QTest::newRow("folder") << "dir" << "folder" << true;
        // The existing folder is neither replaced nor taken as a destination to move the file
        // into.
        QTest::newRow("existing name") << "exists.txt" << "dir" << false;
        QTest::newRow("empty") << "exists.txt" << "" << false;
        QTest::newRow("slash") << "exists.txt" << "dir/moved.txt" << false;
        // The backslash is refused like the slash, so a name cannot lead out of the item's folder
        // in either spelling.
        QTest::newRow("backslash") << "exists.txt" << "..\\moved.txt" << false;
        QTest::newRow("dot dot") << "exists.txt" << ".." << false;
        QTest::newRow("missing item") << "missing.txt" << "x.txt" << false;
    }
    void rename()
    {
        QFETCH(QString, from);
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QString new_path;
        QCOMPARE(rename_entry(at(from), name, &new_path), ok);
        if (ok) {
            QCOMPARE(new_path, at(name));
            QVERIFY(QFileInfo::exists(at(name)));
            QVERIFY(!QFileInfo::exists(at(from)));
        } else {
            // The output path is filled in only on success.
            QVERIFY(new_path.isEmpty());
            QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
            QVERIFY(QFileInfo(at("dir")).isDir());
            // The second path lies above this case's root, where "..\\moved.txt" would end up if
            // the backslash were taken as a separator.
            QVERIFY(!QFileInfo::exists(at("dir/moved.txt")) && !QFileInfo::exists(root + "/../moved.txt"));
        }
    }
};

TAVRI_TEST_MAIN(TestFileOps)
#include "test_fileops.moc"
