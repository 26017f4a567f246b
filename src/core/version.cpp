/*
 * Reads dotted version text into lists of numbers and orders those lists, so that an update answer
 * is judged by value and not as text: "1.10" ranks above "1.9".
 */
#include "version.h"

namespace tavri {

std::optional<QList<quint64>> parse_version(const QString& text)
{
    QList<quint64> numbers;
    for (const QString& raw : text.split(QLatin1Char('.'))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            return std::nullopt;
        // Only the digits 0 to 9 pass, so the conversion below can fail just for a part above
        // 18446744073709551615.
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        bool ok = false;
        const quint64 number = part.toULongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

int compare_versions(const QList<quint64>& a, const QList<quint64>& b)
{
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // All shared parts are equal here, so length decides: "1.2" is lower than "1.2.0".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

UpdateAnswer judge_update_answer(const QString& current, const QString& body)
{
    const auto mine = parse_version(current);
    const auto latest = parse_version(body);
    if (!mine || !latest)
        return UpdateAnswer::Unreadable;
    return compare_versions(*mine, *latest) < 0 ? UpdateAnswer::Newer : UpdateAnswer::NotNewer;
}

}  // namespace tavri
