// The update check against a real HTTPS server on 127.0.0.1, the Download entry, the About dialog
// and the pages the About menu opens.
#include "aboutdialog.h"
#include "httpsserver.h"
#include "idewindow.h"
#include "modalscript.h"
#include "settings.h"
#include "tavritest.h"
#include "updatecheck.h"
#include "weblinks.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QHostAddress>
#include <QTcpServer>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

using tavri::test::click_button;

// Receives the addresses the program hands to the web browser.
class BrowserRecorder : public QObject {
    Q_OBJECT

public:
    // Addresses in the order they were opened. Nothing here empties the list by itself, so a test
    // clears it before the step whose pages it wants to compare.
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices finds this slot by its name "open" and passes the address as its single
    // QUrl argument, so the name, the slot status and the signature have to stay as they are.
    void open(const QUrl& url) { opened.append(url); }
};

// All tests share one window, two servers and the process environment, and Qt Test runs them in
// the order they are declared. State carries over: once a check has offered an update, the
// Download entry stays in the menu bar for the tests that follow. That is why only initTestCase
// can expect it to be absent.
class TestUpdate : public QObject {
    Q_OBJECT

    tavri::test::TestCertificates certificates;
    std::unique_ptr<tavri::test::HttpsServer> trusted;
    std::unique_ptr<tavri::test::HttpsServer> untrusted;
    std::unique_ptr<IdeWindow> window;
    BrowserRecorder browser;

    // Counts by action pointer, so 0 means the entry is not in the menu bar and 1 means it is
    // there once. Another action with the same text would not be counted.
    int download_entries() const { return window->menuBar()->actions().count(window->controls().download_btn); }

    // Runs one check and waits until it has ended and its message box, if any, has been answered.
    void run_check(bool show_else)
    {
        // With show_else false, an answer that is not newer stays silent, as at program start.
        // With true, the user is told that the latest version is installed. A newer version is
        // offered either way.
        window->check_updates(show_else);
        // A running check is a child object of the window, so finding none means it has ended. On
        // a timeout the macro records the failure but returns only from this helper, not from the
        // calling test.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<tavri::UpdateCheck*>().isEmpty(), 20000);
        // The outcome is shown from a queued call; let it run (a box shown there runs its own loop).
        QTest::qWait(50);
    }

    void point_at(const QString& url)
    {
        // The environment is read by the program in this same process and takes precedence over
        // the endpoint setting. It has to be set before the check that should use it is started.
        qputenv(tavri::UPDATE_ENDPOINT_VARIABLE, url.toUtf8());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(certificates.ok());
        // Makes the program accept certificates issued by the test's own authority. It has to be
        // set before the window exists, because the window starts a check by itself.
        qputenv(tavri::UPDATE_CA_VARIABLE, certificates.ca_file().toUtf8());
        trusted = std::make_unique<tavri::test::HttpsServer>(certificates.trusted_certificate(), certificates.key());
        untrusted = std::make_unique<tavri::test::HttpsServer>(certificates.untrusted_certificate(), certificates.key());
        QVERIFY(trusted->isListening());
        QVERIFY(untrusted->isListening());
        // Without these handlers the pages would open in the desktop's real browser. The https
        // scheme covers the web pages and file covers the licence.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
        // The check at start waits until the window is idle, then answers "no update": nothing is shown.
        point_at(trusted->url());
        trusted->body = "1.1.0\n";
        // The script has no answers and is in place before the window, so a box shown by the check
        // at start ends up in its seen list.
        ModalScript script;
        window = std::make_unique<IdeWindow>();
        // The constructor only schedules the check; it begins later from the event loop.
        QVERIFY(window->findChildren<tavri::UpdateCheck*>().isEmpty());
        // Waiting for the server's answer has to come first. No check exists yet at this point, so
        // the next wait alone would succeed at once, before anything had been asked.
        QTRY_COMPARE_WITH_TIMEOUT(trusted->answered, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<tavri::UpdateCheck*>().isEmpty(), 20000);
        QTest::qWait(50);
        // Still one after the extra wait: the start makes a single request.
        QCOMPARE(trusted->answered, 1);
        QVERIFY(trusted->last_request.startsWith("GET / HTTP/1.1\r\n"));
        QVERIFY2(script.seen.isEmpty(), qPrintable(script.seen.join('\n')));
        QCOMPARE(download_entries(), 0);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the servers and the recorder it may use still exist. The
        // handlers are then removed because they refer to the recorder, which is destroyed with
        // this object.
        window.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void outcome_data()
    {
        // "trusted" and "untrusted" pick a server by its certificate, "http" uses the trusted
        // server's port without TLS, and "refused" leads to a port where nobody listens. An empty
        // "shown" means that no box may appear.
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("show_else");
        QTest::addColumn<QString>("shown");
        // The script records a box as class name, window title and text, joined by "|".
        const QString latest = QStringLiteral("WarningMessageBox|Tavri Updater|You have the latest version of Tavri installed");
        const QString update = QStringLiteral("WarningMessageBox|Tavri Updater|New version of Tavri is available. Do you want to update?");
        QTest::newRow("same with line end, from the menu") << "trusted" << 200 << QByteArray("1.1.0\n") << true << latest;
        QTest::newRow("same with line end, at start") << "trusted" << 200 << QByteArray("1.1.0\n") << false << "";
        // The running program is 1.1.0, so an additional fourth part of 1 makes the answer newer.
        QTest::newRow("one part more, at start") << "trusted" << 200 << QByteArray("1.1.0.1") << false << update;
        // The second part is 10 against 1, so this is newer and not another spelling of 1.1.
        QTest::newRow("1.10.0, from the menu") << "trusted" << 200 << QByteArray("1.10.0") << true << update;
        // A missing third part does not make a version newer: 1.1 counts as up to date against
        // 1.1.0.
        QTest::newRow("1.1, from the menu") << "trusted" << 200 << QByteArray("1.1") << true << latest;
        QTest::newRow("older, at start") << "trusted" << 200 << QByteArray("1.0.9") << false << "";
        // The body decides, not the status: a readable version is offered even under 404, while
        // the HTML page under 502 below gives no box.
        QTest::newRow("version under an error status") << "trusted" << 404 << QByteArray("1.2.0") << true << update;
        QTest::newRow("html error page, from the menu")
            << "trusted" << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << true << "";
        QTest::newRow("html error page, at start")
            << "trusted" << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << false << "";
        // Failed or unreadable answers stay silent even from the menu; show_else covers only a
        // valid version that is not newer.
        QTest::newRow("empty answer, from the menu") << "trusted" << 200 << QByteArray() << true << "";
        // 204800 digits, so it is the size and not a stray character that sets this answer apart.
        QTest::newRow("oversized answer, from the menu")
            << "trusted" << 200 << QByteArray(200 * 1024, '1') << true << "";
        QTest::newRow("refused, from the menu") << "refused" << 200 << QByteArray("1.2.0") << true << "";
        QTest::newRow("refused, at start") << "refused" << 200 << QByteArray("1.2.0") << false << "";
        QTest::newRow("untrusted certificate, from the menu") << "untrusted" << 200 << QByteArray("1.2.0") << true << "";
        // If the certificate were ignored, this row would show the "latest version" box and the
        // row above would show the update offer.
        QTest::newRow("untrusted certificate, same version") << "untrusted" << 200 << QByteArray("1.1.0") << true << "";
        QTest::newRow("plain http endpoint") << "http" << 200 << QByteArray("1.2.0") << true << "";
    }
    void outcome()
    {
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, show_else);
        QFETCH(QString, shown);
        // Both servers give the same answer, so between the trusted and untrusted rows only the
        // certificate differs.
        for (auto* s : {trusted.get(), untrusted.get()}) {
            s->status = status;
            s->body = body;
        }
        if (server == QLatin1String("trusted"))
            point_at(trusted->url());
        else if (server == QLatin1String("untrusted"))
            point_at(untrusted->url());
        else if (server == QLatin1String("http"))
            point_at(trusted->url().replace(QStringLiteral("https:"), QStringLiteral("http:")));
        else
            point_at(QStringLiteral("https://127.0.0.1:%1").arg(tavri::test::closed_port()));
        // Earlier rows may already have added the entry, so a silent outcome is compared with the
        // count before the check and not with zero.
        const int entries_before = download_entries();
        const int answered_before = trusted->answered;
        browser.opened.clear();
        // A box is closed by its escape button: an offered update is declined ("Cancel"), so the
        // entry stays and nothing opens.
        QList<ModalScript::Answer> answers;
        // An answer is queued only when a box is expected; it has to be ready before the check
        // runs, since the box blocks in its own loop until it is closed.
        if (!shown.isEmpty())
            answers.append([](QWidget* box) { qobject_cast<QMessageBox*>(box)->escapeButton()->click(); });
        ModalScript script(answers);
        run_check(show_else);
        if (shown.isEmpty()) {
            QVERIFY2(script.seen.isEmpty(), qPrintable(script.seen.join('\n')));
            QCOMPARE(download_entries(), entries_before);
        }
        else {
            QTRY_VERIFY(script.all_answered());
            QCOMPARE(script.seen, QStringList{shown});
            QCOMPARE(script.unexpected, 0);
        }
        // Several rows offer an update, yet the entry must be there once and stay last in the menu
        // bar.
        if (shown.contains(QLatin1String("New version"))) {
            QCOMPARE(download_entries(), 1);
            QCOMPARE(window->menuBar()->actions().last(), window->controls().download_btn);
        }
        // The request must not be answered over plain HTTP, although the port is that of a working
        // server.
        if (server == QLatin1String("http"))
            QCOMPARE(trusted->answered, answered_before);
        QVERIFY(browser.opened.isEmpty());
    }

    void update_button_opens_download_page_and_entry_stays_single()
    {
        point_at(trusted->url());
        trusted->status = 200;
        // A carriage return before the line feed must not spoil the version.
        trusted->body = "2.0.0\r\n";
        browser.opened.clear();
        // One answer for each of the two checks below. Both offer the update, since a newer
        // version is shown whatever show_else says.
        ModalScript script({[](QWidget* box) { QVERIFY(click_button(box, QStringLiteral("Update"))); },
                            [](QWidget* box) { QVERIFY(click_button(box, QStringLiteral("Update"))); }});
        run_check(false);
        run_check(true);
        QTRY_VERIFY(script.all_answered());
        QCOMPARE(download_entries(), 1);
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl("https://tavri.dev/download/"), QUrl("https://tavri.dev/download/")}));
        // The entry itself opens the same page again.
        window->controls().download_btn->trigger();
        QCOMPARE(browser.opened.last(), QUrl("https://tavri.dev/download/"));
        QCOMPARE(window->controls().download_btn->text(), QStringLiteral("Update Tavri"));
    }

    void two_checks_at_once_each_show_their_box()
    {
        point_at(trusted->url());
        trusted->body = "1.1.0";
        ModalScript script({[](QWidget* box) { QVERIFY(click_button(box, QStringLiteral("OK"))); },
                            [](QWidget* box) { QVERIFY(click_button(box, QStringLiteral("OK"))); }});
        // The menu's "Check updates" says so when there is nothing newer.
        window->controls().check_updates_btn->trigger();
        // Started without returning to the event loop after the menu action, so the second check
        // does not wait for the first to finish.
        window->check_updates(true);
        QTRY_VERIFY_WITH_TIMEOUT(script.all_answered(), 20000);
        QCOMPARE(script.seen.first(), QStringLiteral("WarningMessageBox|Tavri Updater|You have the latest version of Tavri installed"));
        // Two boxes were answered and no third one appeared.
        QCOMPARE(script.unexpected, 0);
    }

    void pages_come_from_settings()
    {
        auto web = tavri::open_group(QStringLiteral("Web"));
        web->setValue(QStringLiteral("Web site"), QStringLiteral("https://example.org/some/path?x=1"));
        web->sync();
        browser.opened.clear();
        window->controls().feedback_btn->trigger();
        QCOMPARE(browser.opened, QList<QUrl>{QUrl("https://example.org/feedback/")});
        // A value that is no usable address falls back to the built-in site.
        web->setValue(QStringLiteral("Web site"), QStringLiteral("not an address"));
        web->sync();
        window->controls().feedback_btn->trigger();
        QCOMPARE(browser.opened.last(), QUrl("https://tavri.dev/feedback/"));
        // Removed again because the About dialog test expects the default site in its links.
        web->remove(QStringLiteral("Web site"));
        // The endpoint setting is used when the environment names none.
        web->setValue(QStringLiteral("Update endpoint"), QStringLiteral("https://updates.example.org"));
        // The variable would win over the setting, so it has to be absent here; it is set again at
        // the end of the test.
        qunsetenv(tavri::UPDATE_ENDPOINT_VARIABLE);
        QCOMPARE(tavri::update_endpoint(), QUrl("https://updates.example.org"));
        // The request address gets the root path "/" when the endpoint has none.
        QCOMPARE(tavri::update_request_url(tavri::update_endpoint()), QUrl("https://updates.example.org/"));
        web->remove(QStringLiteral("Update endpoint"));
        point_at(trusted->url());
    }

    void about_dialog()
    {
        AboutDialog* about = window->about_dialog();
        QVERIFY(about);
        QCOMPARE(about->parent(), window.get());
        QCOMPARE(about->windowTitle(), QStringLiteral("Tavri v1.1.0"));
        QCOMPARE(about->minimumSize(), QSize(250, 200));
        // The picture comes with the first showing.
        QVERIFY(about->icon->pixmap().isNull());
        about->show();
        QCOMPARE(about->icon->pixmap().size(), QSize(128, 128));
        // Drawn from the icon's largest image, not its first (16 x 16) one blown up.
        QImageReader reader(tavri::resource_path("Tavri.ico"));
        QImage largest;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            // Strictly wider, so the first of several images with equal width is kept. The empty
            // starting image has width 0 and gives way to the first one read.
            if (image.width() > largest.width())
                largest = image;
        }
        QCOMPARE(largest.size(), QSize(256, 256));
        QCOMPARE(AboutDialog::largest_image(tavri::resource_path("Tavri.ico")).size(), QSize(256, 256));
        // The expected image takes the same route through a QPixmap and back, so that both sides
        // have gone through the same pixel format conversion.
        QCOMPARE(about->icon->pixmap().toImage(),
                 QPixmap::fromImage(largest.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).toImage());
        about->hide();
        QCOMPARE(about->name->text(), QStringLiteral("Tavri"));
        QCOMPARE(about->name->font().family(), QStringLiteral("Arial"));
        QCOMPARE(about->name->font().pointSize(), 18);
        const QString links = about->links->text();
        QVERIFY(links.startsWith(QStringLiteral("Version: 1.1.0<br><br><a href=\"https://tavri.dev\">https://tavri.dev</a><br>")));
        // These fragments fix the link names and that another link follows after one space, while
        // leaving the addresses open.
        QVERIFY(links.contains(QStringLiteral(">GitHub</a> <a href=")));
        QVERIFY(links.contains(QStringLiteral(">Telegram</a> <a href=")));
        QVERIFY(links.contains(QStringLiteral(">Boosty</a>")));
        QVERIFY(about->links->openExternalLinks());
        QCOMPARE(about->toolkit->text(), QStringLiteral("This program powered by Qt"));

        browser.opened.clear();
        about->license_btn->click();
        QCOMPARE(browser.opened.size(), 1);
        const QUrl license = browser.opened.first();
        // Three slashes mean a file URL with an empty host, that is, a path on this machine.
        QVERIFY(license.toString().startsWith(QStringLiteral("file:///")));
        QVERIFY(QFileInfo(license.toLocalFile()).isFile());
        QCOMPARE(QFileInfo(license.toLocalFile()).fileName(), QStringLiteral("LICENSE"));

        // "About program" shows it modally.
        ModalScript script({[](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }});
        window->controls().about_btn->trigger();
        // Compared without waiting, because the action returns only after the script has closed
        // the modal dialog. The last field is empty since this dialog has no message text.
        QCOMPARE(script.seen, QStringList{QStringLiteral("AboutDialog|Tavri v1.1.0|")});
    }

    void closing_with_a_check_waiting_does_not_block()
    {
        // A server that accepts but never answers; the window goes away while the check waits.
        QTcpServer silent;
        // Port 0 lets the system choose a free port, which is read back for the endpoint.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        point_at(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
        auto other = std::make_unique<IdeWindow>();
        other->check_updates(true);
        // The connection is accepted but nobody reads from it, so the TLS handshake cannot finish
        // and the check stays pending.
        QTRY_VERIFY(silent.hasPendingConnections());
        // The start's own check joins once the window is idle.
        QTRY_COMPARE(other->findChildren<tavri::UpdateCheck*>().size(), 2);
        // Destroys the window while both checks are still waiting for the silent server.
        other.reset();
        point_at(trusted->url());
    }
};

// Both Q_OBJECT classes are defined in this source file, so the moc output has to be included
// after them.
TAVRI_TEST_MAIN(TestUpdate)
#include "test_update.moc"
