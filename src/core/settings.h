#pragma once
// The settings store: one QSettings application name per group under the organisation "Tavri".
// The INI back end on Linux gives integers back as text, so every read converts explicitly.
#include <QFont>
#include <QList>
#include <QRect>
#include <QPair>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace tavri {

std::unique_ptr<QSettings> open_group(const QString& group);

// The integer under `key`, or nothing when it is absent or not a whole number.
std::optional<int> read_int(const QSettings& group, const QString& key);
// The integer under `key` read as a switch: true only for a non-zero whole number or "true".
bool read_flag(const QSettings& group, const QString& key);
// The text under `key`, empty when absent.
QString read_text(const QSettings& group, const QString& key);
// A list of integers; entries that are no whole number end the read with nothing.
std::optional<QList<int>> read_int_list(const QSettings& group, const QString& key);
std::optional<QFont> read_font(const QSettings& group, const QString& key);
std::optional<QRect> read_rect(const QSettings& group, const QString& key);
// `stored` made to fit the screens that exist: no larger than the available area of the screen it
// is most on (the first when it is on none), and moved inside that area.
QRect fit_on_screens(const QRect& stored, const QList<QRect>& screens);
// A list of integers stored so that it reads back as a list.
void write_int_list(QSettings& group, const QString& key, const QList<int>& values);

// Keys of the "Last" group. QSettings reads "/" and "\\" in a key as group separators, drops a
// leading one and, on Windows, ignores letter case, so a file path is stored as "file:" followed
// by the lower-case hexadecimal of its UTF-8 bytes: every path comes back unchanged and no key
// can read as "current" or "project".
QString last_key_for_path(const QString& path);
// The path of a key made by last_key_for_path; nothing for any other key.
std::optional<QString> path_for_last_key(const QString& key);

// The files of a "Last" record in the order that puts each at its stored tab index when every
// one is inserted at that index in turn: rising indices first, then those stored as -1 (or any
// other negative index), which are appended; ties keep the store's order.
QList<QPair<QString, int>> last_replay_order(const QList<QPair<QString, int>>& stored);

}  // namespace tavri
