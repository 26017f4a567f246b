// Installs this build into a prefix under a temporary folder and starts the installed copy.
#include "httpsserver.h"
#include "tavritest.h"
#include "weblinks.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>

using tavri::test::read_file;
using tavri::test::write_file;

// The tests share one installed copy. It is made once, in initTestCase, and removed with the
// temporary folder when the test object goes.
class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them when it fails, so they can rely on a
    // finished installation.
    void initTestCase()
    {
        QProcess install;
        // Error output joins the normal output, so the failure message below shows both.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(TAVRI_CMAKE_COMMAND),
                      {"--install", QStringLiteral(TAVRI_BUILD_DIR), "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
    }

    void program_and_resources_in_one_place()
    {
        // The program, its styles, icon, licence and network module have to lie together in this
        // one folder.
        const QString home = prefix.path() + "/lib/tavri";
        QVERIFY(QFileInfo(home + "/tavri").isExecutable());
        QVERIFY(QFileInfo(home + "/styles/System.qss").isFile());
        QVERIFY(QFileInfo(home + "/Tavri.ico").isFile());
        QVERIFY(QFileInfo(home + "/LICENSE").isFile());
        QVERIFY(QFileInfo(home + "/libtavri_network.so").isFile());
        // The command on the PATH is only a link into that folder. Comparing canonical paths
        // follows the link, so it passes only if both names lead to the same file.
        const QFileInfo command(prefix.path() + "/bin/tavri");
        QVERIFY(command.isSymLink());
        QCOMPARE(command.canonicalFilePath(), QFileInfo(home + "/tavri").canonicalFilePath());
    }

    void desktop_entry()
    {
        const QString entry = QString::fromUtf8(read_file(prefix.path() + "/share/applications/tavri.desktop"));
        const QStringList lines = entry.split('\n');
        QVERIFY(lines.contains("[Desktop Entry]"));
        QVERIFY(lines.contains("Type=Application"));
        QVERIFY(lines.contains("Exec=tavri %F"));
        QVERIFY(lines.contains("Icon=tavri"));
        // Stays empty when the entry has no MimeType line, and then the type checks below fail.
        QString mime;
        for (const QString& line : lines)
            if (line.startsWith("MimeType="))
                mime = line.mid(9);
        // Compared as whole list items, so a longer type that merely contains one of these does
        // not count.
        for (const char* type : {"text/x-python", "text/html", "application/json", "application/x-php"})
            QVERIFY2(mime.split(';').contains(QString::fromLatin1(type)), type);
    }

    void icons_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void icons()
    {
        QFETCH(int, size);
        // The size fills both places marked %2, so 16 gives the folder "16x16".
        const QImage icon(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/tavri.png").arg(prefix.path()).arg(size));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(size, size));
        // The corners are the transparent outside of the rounded square, the middle is drawn.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    // Its resources, and its network module: the update check at start reaches a loopback server.
    void installed_copy_started_elsewhere_finds_its_resources()
    {
        // The server uses a certificate made for this test. The program is told of its authority
        // through the environment below, so the update check can accept the connection.
        tavri::test::TestCertificates certificates;
        QVERIFY(certificates.ok());
        tavri::test::HttpsServer server(certificates.trusted_certificate(), certificates.key());
        QVERIFY(server.isListening());
        server.body = "0.0.1\n";
        // A home of its own: the user's settings and history stay untouched, and what is found
        // there later was written by this run.
        QTemporaryDir home;
        const QString elsewhere = home.path() + "/elsewhere";
        write_file(elsewhere + "/note.json", "{}\n");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        // Lets the program run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Put in front, so the installed command is found before another tavri on the machine.
        env.insert("PATH", prefix.path() + "/bin:" + env.value("PATH"));
        env.insert(tavri::UPDATE_ENDPOINT_VARIABLE, server.url());
        env.insert(tavri::UPDATE_CA_VARIABLE, certificates.ca_file());
        program.setProcessEnvironment(env);
        // Neither the build nor the installed folder, so resources cannot be found by way of the
        // working directory, and note.json has to be resolved against it.
        program.setWorkingDirectory(elsewhere);
        // Started by name through the PATH, as a desktop or a shell starts it.
        program.start("/bin/sh", {"-c", "exec tavri note.json"});
        QVERIFY(program.waitForStarted(10000));
        const QString settings = home.path() + "/.config/Tavri/Settings.conf";
        const QString history = home.path() + "/.Tavri/history.txt";
        // The program was given only "note.json", but the history must hold the full path. The
        // file appears some time after the start, so it is polled for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(read_file(history).contains((elsewhere + "/note.json\n").toUtf8()), 30000);
        // The "System" style exists only when the resource folder was found.
        QTRY_VERIFY_WITH_TIMEOUT(read_file(settings).contains("Style=System"), 30000);
        // A single answered request shows that the installed network module was loaded and reached
        // the server.
        QTRY_COMPARE_WITH_TIMEOUT(server.answered, 1, 30000);
        // The shell was started with exec, so the program took over its process and the request to
        // end goes to the program itself.
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        // Waits once more after a kill, so the process has ended before its temporary home is
        // deleted.
        program.waitForFinished(5000);
    }
};

TAVRI_TEST_MAIN(TestInstall)
#include "test_install.moc"
