// The real program twice: a later start with a file hands it to the running window and ends; a
// socket left by a killed instance does not stop the next start.
#include "singleinstance.h"
#include "tavritest.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

class TestInstanceProgram : public QObject {
    Q_OBJECT

    static std::unique_ptr<QProcess> start(const QString& home, const QStringList& args, const QString& folder)
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(folder);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(TAVRI_BIN_DIR) + "/tavri", args);
        program->waitForStarted(10000);
        return program;
    }

    static void stop(QProcess& program)
    {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
    }

    // True once the socket answers a (harmless, empty) handover.
    static bool answering(const QString& socket)
    {
        return tavri::hand_over(socket, {QDir::rootPath(), {}}, 1000) == tavri::HandoverResult::Delivered;
    }

private Q_SLOTS:
    void file_argument_reaches_the_running_window()
    {
        QTemporaryDir home;
        const QString work = home.path() + "/my work";
        write_file(work + "/a.py", "print(1)\n");
        write_file(work + "/b.py", "print(2)\n");
        const QString history = home.path() + "/.Tavri/history.txt";
        const QString socket = tavri::instance_socket_path(home.path() + "/.Tavri");

        auto first = start(home.path(), {}, home.path());
        QTRY_VERIFY_WITH_TIMEOUT(answering(socket), 20000);

        // A relative name means the file in the later start's folder.
        auto second = start(home.path(), {"a.py"}, work);
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(read_file(history).contains((work + "/a.py\n").toUtf8()), 20000);
        QCOMPARE(first->state(), QProcess::Running);

        // Killed: its socket file stays behind and nobody answers on it.
        first->kill();
        QVERIFY(first->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(!answering(socket));

        // The next start with a file opens it itself and becomes the running instance.
        auto third = start(home.path(), {"b.py"}, work);
        QTRY_VERIFY_WITH_TIMEOUT(read_file(history).contains((work + "/b.py\n").toUtf8()), 20000);
        QCOMPARE(third->state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(answering(socket), 20000);
        stop(*third);
        QLocalServer::removeServer(socket);
    }

    // Two starts at the same moment: one runs and shows both files, the other hands its file over
    // and ends. A few rounds, as the two race differently each time.
    void two_starts_at_once_leave_one_instance()
    {
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir home;
            const QString work = home.path() + "/work";
            write_file(work + "/a.py", "print(1)\n");
            write_file(work + "/b.py", "print(2)\n");
            const QString history = home.path() + "/.Tavri/history.txt";
            const QString socket = tavri::instance_socket_path(home.path() + "/.Tavri");

            auto one = start(home.path(), {"a.py"}, work);
            auto two = start(home.path(), {"b.py"}, work);
            QTRY_VERIFY_WITH_TIMEOUT(one->state() == QProcess::NotRunning || two->state() == QProcess::NotRunning, 40000);
            QProcess& ended = one->state() == QProcess::NotRunning ? *one : *two;
            QProcess& running = one->state() == QProcess::NotRunning ? *two : *one;
            QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
            QCOMPARE(ended.exitCode(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(read_file(history).contains((work + "/a.py\n").toUtf8())
                                         && read_file(history).contains((work + "/b.py\n").toUtf8()),
                                     20000);
            QCOMPARE(running.state(), QProcess::Running);
            // A third start without files only brings the running window forward.
            auto third = start(home.path(), {}, work);
            QVERIFY(third->waitForFinished(20000));
            QCOMPARE(third->exitCode(), 0);
            QCOMPARE(running.state(), QProcess::Running);
            stop(running);
            QLocalServer::removeServer(socket);
        }
    }
};

TAVRI_TEST_MAIN(TestInstanceProgram)
#include "test_instance_program.moc"
