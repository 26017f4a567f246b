// Starts the real program with a fresh home folder and checks what start-up leaves behind.
#include "defaults.h"
#include "tavritest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using tavri::test::read_file;
using tavri::test::write_file;

class TestStartupProgram : public QObject {
    Q_OBJECT

    // Runs the program in `home` until `done` holds (or 20 s pass), then stops it.
    static bool run_until(const QString& home, const std::function<bool()>& done, const QStringList& args = {})
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables point into the temporary folder, because the program writes to ".Tavri"
        // under the home folder and to its settings under ".config". Without them the run would
        // touch the configuration of whoever starts the tests.
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TAVRI_BIN_DIR) + "/tavri", args);
        if (!program.waitForStarted(10000))
            return false;
        bool reached = false;
        // 200 rounds of 100 ms make the 20 s. The loop also ends when the program exits by itself,
        // but done() is still asked once after that last wait.
        for (int i = 0; i < 200 && !reached && program.state() == QProcess::Running; ++i) {
            QTest::qWait(100);
            reached = done();
        }
        // A polite request first, a kill after 5 s. The second wait lets a killed process end
        // before QProcess is destroyed.
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
        return reached;
    }

private Q_SLOTS:
    void first_start_prepares_configuration()
    {
        QTemporaryDir home;
        const QString config = home.path() + "/.Tavri";
        QVERIFY(run_until(home.path(), [&] {
            return QFileInfo::exists(config + "/highlights/php.hl")
                   && QFileInfo::exists(home.path() + "/.config/Tavri/Settings.conf");
        }));
        QVERIFY(QFileInfo(config + "/extensions").isDir());
        // Only the beginning is compared: Python is the first record and its rule file is an
        // absolute path inside the fresh home.
        QVERIFY(read_file(config + "/languages.json").startsWith("{\"Python\": {\"highlight\": \"" + config.toUtf8()));
        QCOMPARE(read_file(config + "/highlights/python.hl"), tavri::DEFAULT_RULES_PYTHON.toLocal8Bit());
    }

    void broken_registry_is_kept_and_program_starts()
    {
        QTemporaryDir home;
        const QString registry = home.path() + "/.Tavri/languages.json";
        write_file(registry, "{not json");
        // The rule file shows that start-up did its work despite a registry that doesn't parse.
        QVERIFY(run_until(home.path(), [&] { return QFileInfo::exists(home.path() + "/.Tavri/highlights/php.hl"); }));
        QCOMPARE(read_file(registry), QByteArray("{not json"));
    }
};

TAVRI_TEST_MAIN(TestStartupProgram)
#include "test_startup_program.moc"
