/*
 * Reads and writes typed values in QSettings groups and prepares stored file tabs and window
 * places for reuse. The readers accept both native variants and the text forms an INI store gives
 * back, and the optional ones return nothing instead of a made-up default when a value does not
 * fit. The remaining functions work on plain values: last_key_for_path and path_for_last_key are
 * inverses, last_replay_order sorts tabs for insertion, and fit_on_screens corrects a rectangle.
 */
#include "settings.h"

#include <QVariant>

#include <algorithm>

namespace tavri {

std::unique_ptr<QSettings> open_group(const QString& group)
{
    return std::make_unique<QSettings>(QStringLiteral("Tavri"), group);
}

std::optional<int> read_int(const QSettings& group, const QString& key)
{
    const QVariant value = group.value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Converting through text makes 2.5 fail rather than round. A native bool becomes "true" or
    // "false", fails here too and is handled by its type below.
    const int number = value.toString().trimmed().toInt(&ok);
    if (ok)
        return number;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return std::nullopt;
}

bool read_flag(const QSettings& group, const QString& key)
{
    if (const auto number = read_int(group, key))
        return *number != 0;
    return group.value(key).toString() == QLatin1String("true");
}

QString read_text(const QSettings& group, const QString& key)
{
    return group.value(key).toString();
}

std::optional<QList<int>> read_int_list(const QSettings& group, const QString& key)
{
    const QVariant value = group.value(key);
    if (!value.isValid())
        return std::nullopt;
    // A comma-separated string is split, so "5" still reads as a one-entry list; an empty string
    // gives one empty part and so nothing.
    const QStringList parts = value.typeId() == QMetaType::QString
                                  ? value.toString().split(QLatin1Char(','))
                                  : value.toStringList();
    QList<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

std::optional<QFont> read_font(const QSettings& group, const QString& key)
{
    const QVariant value = group.value(key);
    if (value.typeId() == QMetaType::QFont)
        return value.value<QFont>();
    if (value.typeId() == QMetaType::QString) {
        QFont font;
        if (font.fromString(value.toString()))
            return font;
    }
    return std::nullopt;
}

std::optional<QRect> read_rect(const QSettings& group, const QString& key)
{
    const QVariant value = group.value(key);
    if (value.typeId() == QMetaType::QRect)
        return value.toRect();
    return std::nullopt;
}

void write_int_list(QSettings& group, const QString& key, const QList<int>& values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    group.setValue(key, list);
}

namespace {
const QString LAST_KEY_PREFIX = QStringLiteral("file:");
}

QString last_key_for_path(const QString& path)
{
    return LAST_KEY_PREFIX + QString::fromLatin1(path.toUtf8().toHex());
}

std::optional<QString> path_for_last_key(const QString& key)
{
    if (!key.startsWith(LAST_KEY_PREFIX))
        return std::nullopt;
    const QString hex = key.mid(LAST_KEY_PREFIX.size());
    // QByteArray::fromHex skips invalid characters instead of failing, so length and digits are
    // checked first. Upper case is refused because toHex writes lower case: "a/b" is stored as
    // "file:612f62".
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    const QString path = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, so encoding it again gives other bytes:
    // "file:ff" is refused here.
    if (path.isEmpty() || path.toUtf8() != bytes)
        return std::nullopt;
    return path;
}

QList<QPair<QString, int>> last_replay_order(const QList<QPair<QString, int>>& stored)
{
    QList<QPair<QString, int>> ordered = stored;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const bool a_appends = a.second < 0;
        const bool b_appends = b.second < 0;
        // Indices -1, 2, 0 come out as 0, 2, -1. Two negative indices compare as equal whatever
        // their values, which leaves their order to the stable sort.
        if (a_appends != b_appends)
            return b_appends;
        return !a_appends && a.second < b.second;
    });
    return ordered;
}

QRect fit_on_screens(const QRect& stored, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return stored;
    QRect area = screens.first();
    qint64 best = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(stored);
        const qint64 overlap = qint64(common.width()) * common.height();
        // Strictly greater, so the earlier screen wins a tie and no overlap at all keeps the
        // first.
        if (overlap > best) {
            best = overlap;
            area = screen;
        }
    }
    // The size is limited before moving, since std::clamp needs its lower bound not above its
    // upper one. On a 1920 wide screen at 0, a width of 800 allows left edges 0 to 1120, so 1800
    // becomes 1120; the + 1 is there because QRect::right() is left + width - 1.
    QRect fitted(stored.topLeft(), stored.size().boundedTo(area.size()).expandedTo(QSize(1, 1)));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

}  // namespace tavri
