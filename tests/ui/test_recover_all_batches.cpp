// Recover all over many copies goes in batches: the event loop turns between them (the window
// answers), the dialog says how far it has come, and in the end every text is in its tab.
#include "defaults.h"
#include "recovery.h"
#include "recoverydialog.h"
#include "workspace_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace workspace_test;

namespace {

QString folder()
{
    return tavri::recovery_folder(tavri::CONFIG_PATH());
}

// `count` files with a recovery copy each, whose text names the file's number.
void write_copies(Fixture& f, int count)
{
    for (int n = 0; n < count; ++n) {
        tavri::RecoveryEntry entry;
        entry.file = f.file(QStringLiteral("f%1.txt").arg(n), "on disk\n");
        entry.encoding = QStringLiteral("utf-8");
        entry.time = QDateTime::currentDateTimeUtc();
        entry.text = QStringLiteral("recovered %1\n").arg(n);
        QVERIFY(tavri::write_recovery_entry(folder(), entry));
    }
}

}  // namespace

class TestRecoverAllBatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Copies the last test's tabs still had on their way.
        tavri::RecoveryQueue::wait();
        QDir(folder()).removeRecursively();
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
    }

    void many_copies_recover_in_batches_with_the_loop_turning()
    {
        Fixture f;
        const int count = 400;
        write_copies(f, count);
        RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
        dialog.show();
        // A timer that fires while Recover all goes on: the event loop turned between batches.
        int ticks_during = 0;
        QStringList progress_seen;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, &dialog, [&] {
            if (dialog.rows_to_recover() > 0) {
                ++ticks_during;
                if (dialog.progress->isVisible() && !progress_seen.contains(dialog.progress->text()))
                    progress_seen.append(dialog.progress->text());
            }
        });
        tick.start();

        dialog.recover_all_btn->click();
        // The call returns before the work is done, and Recover all cannot be started twice.
        QVERIFY(f.count() < count);
        QVERIFY(dialog.rows_to_recover() > 0);
        QVERIFY(!dialog.recover_all_btn->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.count(), count, 120000);
        QTRY_COMPARE(dialog.rows_to_recover(), 0);
        tick.stop();

        QVERIFY2(ticks_during >= 2, qPrintable(QString::number(ticks_during)));
        QVERIFY(!progress_seen.isEmpty());
        QVERIFY2(progress_seen.first().startsWith(QStringLiteral("Recovering: ")), qPrintable(progress_seen.first()));
        QVERIFY(progress_seen.first().endsWith(QStringLiteral(" of %1").arg(count)));
        QVERIFY(!dialog.progress->isVisible());
        // Every copy is in its own tab, marked changed, and the files on disk are untouched.
        QTRY_VERIFY(!f.tab(count - 1)->is_loading());
        for (int i = 0; i < count; ++i) {
            EditorTab* tab = f.tab(i);
            const QString n = QFileInfo(tab->file).baseName().mid(1);
            QCOMPARE(tab->document_text(), QStringLiteral("recovered %1\n").arg(n));
            QVERIFY(tab->is_unsaved());
        }
        QCOMPARE(tavri::test::read_file(f.tab(0)->file), QByteArray("on disk\n"));
        // Every row dealt with: the dialog closed itself.
        QVERIFY(!dialog.isVisible());
    }

    // Closing the dialog while Recover all goes on stops it: what is not reached yet stays for
    // the next start, nothing is opened twice.
    void closing_midway_leaves_the_rest_for_the_next_start()
    {
        Fixture f;
        const int count = 300;
        write_copies(f, count);
        RecoveryDialog dialog(f.window.get(), tavri::list_recovery_entries(folder()));
        dialog.show();
        dialog.recover_all_btn->click();
        QTRY_VERIFY(f.count() > 0);
        dialog.close_btn->click();
        QCOMPARE(dialog.rows_to_recover(), 0);
        const int opened = f.count();
        QVERIFY(opened < count);
        QTest::qWait(200);
        QCOMPARE(f.count(), opened);
        // The copies of the tabs opened stay until those tabs are saved; all of them are listed.
        int listed = 0;
        for (const tavri::RecoveryListing& listing : tavri::list_recovery_entries(folder()))
            listed += listing.entry && listing.entry->file.startsWith(f.dir.path()) ? 1 : 0;
        QCOMPARE(listed, count);
    }
};

TAVRI_TEST_MAIN(TestRecoverAllBatches)
#include "test_recover_all_batches.moc"
