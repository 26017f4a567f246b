#pragma once
// Dotted version numbers: reading them and the order the update check compares them in.
#include <QList>
#include <QString>
#include <optional>

namespace tavri {

// "1.10.0" → {1, 10, 0}. Each part between dots is a decimal whole number with optional blanks
// and line ends around it; anything else (an empty part, a sign, a letter, a number too large to
// hold) gives nothing.
std::optional<QList<quint64>> parse_version(const QString& text);

// Negative when `a` is the lower version, zero when equal, positive when higher. Parts are compared
// as numbers from the first; when one list is the beginning of the other, the shorter is lower.
int compare_versions(const QList<quint64>& a, const QList<quint64>& b);

enum class UpdateAnswer { Newer, NotNewer, Unreadable };
// What an update endpoint's answer `body` means for the running version `current`.
UpdateAnswer judge_update_answer(const QString& current, const QString& body);

}  // namespace tavri
