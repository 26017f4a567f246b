// What an editor tab's save writes over, and what it takes for a change by another program.
#include "editortab.h"
#include "modalscript.h"
#include "settings.h"
#include "tavritest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using tavri::test::en;
using tavri::test::read_file;
using tavri::test::write_file;

// Checks what a save leaves on disk and in the tab when the disk is full or the file has been
// replaced or made read-only, and that a file made anew is loaded again. Each test opens a tab on
// a real file in a new temporary folder, changes the text, the file or both, and compares the two.
// init clears the settings first, so no test depends on what another stored. Expected questions
// are answered through ModalScript.
class TestSaving : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString file(const QString& name) const { return dir->path() + u'/' + name; }
    std::unique_ptr<EditorTab> open(const QString& path, const QByteArray& data)
    {
        write_file(path, data);
        return std::make_unique<EditorTab>(path);
    }
    // Moves to the end first, so the text follows what was loaded: "old\n" and then "new" save as
    // "old\nnew".
    static void type(EditorTab* tab, const QString& text)
    {
        tab->moveCursor(QTextCursor::End);
        tab->insertPlainText(text);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        auto settings = tavri::open_group(QStringLiteral("Settings"));
        settings->clear();
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Language"), QStringLiteral("en"));
    }

    void a_save_that_fails_on_a_full_disk_is_no_change_by_another_program()
    {
        const QString disk = file("disk");
        QDir().mkpath(disk);
        // Mounting needs root, and without it the test is skipped. The disk holds 64 KB: the first
        // 20000 bytes fit, but with the 70000 typed the save needs 90000 and runs out of space.
        if (::geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}) != 0)
            QSKIP("a small file system cannot be mounted here");
        // A second link makes the save write in place, so the failed write puts the old text back.
        auto tab = open(disk + "/f.txt", QByteArray(20000, 'o'));
        QVERIFY(::link(QFile::encodeName(disk + "/f.txt").constData(), QFile::encodeName(disk + "/g.txt").constData()) == 0);
        QTest::qWait(20);  // a later modification time than the one loaded
        type(tab.get(), QString(70000, u'n'));
        {
            ModalScript script;  // no question may come
            QVERIFY(!tab->save());
            // Leaves time for a change notice about the failed write to arrive, which must not
            // raise a question.
            QTest::qWait(500);
            QCOMPARE(script.unexpected, 0);
        }
        // Read before the unmount, which takes the file away; the unmount comes before the checks
        // below, since a failed one returns from the test.
        const QByteArray after = read_file(disk + "/f.txt");
        QProcess::execute("umount", {disk});
        QCOMPARE(after, QByteArray(20000, 'o'));
        QVERIFY(tab->is_unsaved());
        QVERIFY(tab->toPlainText().endsWith(QString(70000, u'n')));
    }

    void a_file_deleted_and_made_again_is_watched_again()
    {
        auto tab = open(file("w.txt"), "one\n");
        QFile::remove(tab->file);
        // Without the pause, the deletion and the new file could be seen as one change.
        QTest::qWait(200);
        write_file(tab->file, "two\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QStringLiteral("two\n"), 5000);
        // And still watched after that.
        QTest::qWait(20);
        write_file(tab->file, "three\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QStringLiteral("three\n"), 5000);
    }

    void a_file_replaced_by_a_fifo_is_not_written_over()
    {
        auto tab = open(file("p.txt"), "text\n");
        type(tab.get(), QStringLiteral("typed"));
        QFile::remove(tab->file);
        QVERIFY(::mkfifo(QFile::encodeName(tab->file).constData(), 0600) == 0);
        QVERIFY(!tab->save());
        QVERIFY(tab->save_error.contains(QStringLiteral("not a regular file")));
        struct stat info {};
        // lstat looks at the path itself, so a save that put a regular file in place of the fifo
        // would fail here.
        QVERIFY(::lstat(QFile::encodeName(tab->file).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        QVERIFY(tab->is_unsaved());
    }

    void a_read_only_file_of_the_user_is_written_only_when_they_say_so()
    {
        auto tab = open(file("ro.txt"), "old\n");
        QVERIFY(QFile::setPermissions(tab->file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        type(tab.get(), QStringLiteral("new"));
        // The QVERIFY in the lambda returns only from the lambda. Cancel makes save return false
        // and leaves both the file and the edit as they were.
        const QStringList seen = ModalScript::run([&] { QVERIFY(!tab->save()); }, {ModalScript::click(en("cancel_btn"))});
        QVERIFY(seen.join(u' ').contains(QStringLiteral("read-only")));
        QCOMPARE(read_file(tab->file), QByteArray("old\n"));
        QVERIFY(tab->is_unsaved());
        ModalScript::run([&] { QVERIFY(tab->save()); }, {ModalScript::click(en("save_btn"))});
        QCOMPARE(read_file(tab->file), QByteArray("old\nnew"));
        // Its mode stays, and the answer holds for the tab: no second question.
        QCOMPARE(QFileInfo(tab->file).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        type(tab.get(), QStringLiteral("er"));
        ModalScript::run([&] { QVERIFY(tab->save()); });
        QCOMPARE(read_file(tab->file), QByteArray("old\nnewer"));
    }
};

TAVRI_TEST_MAIN(TestSaving)
#include "test_saving.moc"
