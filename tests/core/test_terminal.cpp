// Which terminal opens where, on each platform.
#include "tavritest.h"
#include "terminal.h"

using namespace tavri;

// Only the command is built and compared; no terminal is started, so each platform's case can be
// checked on any machine.
class TestTerminal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folder_is_the_tab_folder_or_home()
    {
        QCOMPARE(terminal_folder(QStringLiteral("/p/it's \"x\""), "/home/u"), QStringLiteral("/p/it's \"x\""));
        // No folder at all means home, but an empty one is still a folder and becomes "/".
        QCOMPARE(terminal_folder(std::nullopt, "/home/u"), QStringLiteral("/home/u"));
        QCOMPARE(terminal_folder(QString(), "/home/u"), QStringLiteral("/"));
        // On Windows "C:" alone means the current folder of that drive; the slash makes it the
        // root.
        QCOMPARE(terminal_folder(QStringLiteral("C:"), "/home/u"), QStringLiteral("C:/"));
    }

    void launch_per_platform()
    {
        // Quotes, a substitution and a backslash: where the folder travels as the working folder,
        // it needs no quoting.
        const QString folder = QStringLiteral("/p/a \"b\" $(c)\\d");
        QCOMPARE(*terminal_launch(Platform::Linux, folder),
                 (TerminalLaunch{"xterm", {"-e", "bash"}, folder}));
        QCOMPARE(*terminal_launch(Platform::Windows, folder),
                 (TerminalLaunch{"powershell", {"-NoExit"}, folder}));
        const auto mac = terminal_launch(Platform::MacOS, folder);
        QVERIFY(mac);
        QCOMPARE(mac->program, QStringLiteral("osascript"));
        QCOMPARE(mac->working_folder, folder);
        QCOMPARE(mac->arguments.value(0), QStringLiteral("-e"));
        // Two layers of quoting: here quotes and backslashes are escaped for AppleScript, and
        // "quoted form of" quotes for the shell when the script runs, so $(c) stays as it is.
        QCOMPARE(mac->arguments.value(1),
                 QStringLiteral("tell application \"Terminal\" to do script \"cd \" & quoted form of "
                                "\"/p/a \\\"b\\\" $(c)\\\\d\""));
        QVERIFY(!terminal_launch(Platform::Other, folder));
    }
};

TAVRI_TEST_MAIN(TestTerminal)
#include "test_terminal.moc"
