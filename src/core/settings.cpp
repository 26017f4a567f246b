#include "settings.h"

#include <QVariant>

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

}  // namespace tavri
