#include "terminal.h"

namespace tavri {

QString applescript_string(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString terminal_folder(const std::optional<QString>& tab_folder, const QString& home)
{
    if (!tab_folder)
        return home;
    // A file in the root folder has an empty folder part.
    if (tab_folder->isEmpty())
        return QStringLiteral("/");
    // "C:" alone means the current folder of drive C, not its root.
    if (tab_folder->size() == 2 && tab_folder->at(1) == QLatin1Char(':'))
        return *tab_folder + QLatin1Char('/');
    return *tab_folder;
}

std::optional<TerminalLaunch> terminal_launch(Platform platform, const QString& folder)
{
    switch (platform) {
    case Platform::Windows:
        return TerminalLaunch{QStringLiteral("powershell"), {QStringLiteral("-NoExit")}, folder};
    case Platform::MacOS:
        // Terminal's new shell is told to change folder; "quoted form of" makes the shell read the
        // AppleScript string as one literal word.
        return TerminalLaunch{QStringLiteral("osascript"),
                              {QStringLiteral("-e"),
                               QStringLiteral("tell application \"Terminal\" to do script \"cd \" & quoted form of ")
                                   + applescript_string(folder),
                               QStringLiteral("-e"), QStringLiteral("tell application \"Terminal\" to activate")},
                              folder};
    case Platform::Linux:
        // bash starts in the working folder and stays open as the window's interactive shell.
        return TerminalLaunch{QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("bash")}, folder};
    case Platform::Other:
        break;
    }
    return std::nullopt;
}

}  // namespace tavri
