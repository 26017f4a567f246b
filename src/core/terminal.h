#pragma once
// Which terminal program opens a window in a folder, on each platform.
#include "platform.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavri {

// A terminal start: the program, its arguments and the folder it starts in. The folder never
// passes through text a command shell splits: it is the working folder, and where a program must
// be told it (osascript), one argument quoted for the program that reads it.
struct TerminalLaunch {
    QString program;
    QStringList arguments;
    QString working_folder;

    bool operator==(const TerminalLaunch& other) const = default;
};

// The folder a terminal opens in: the current editor tab's folder, or the home folder when no
// editor tab is current.
QString terminal_folder(const std::optional<QString>& tab_folder, const QString& home);

// Nothing on a platform without a known terminal.
std::optional<TerminalLaunch> terminal_launch(Platform platform, const QString& folder);

// `text` as an AppleScript string literal.
QString applescript_string(const QString& text);

}  // namespace tavri
