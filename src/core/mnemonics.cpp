#include "mnemonics.h"

#include <QSet>

#include <algorithm>

namespace tavri {

namespace {

// A letter that can be typed as itself in its script and compared without case.
bool cased_letter(QChar c)
{
    return c.isLetter() && c.toUpper() != c.toLower();
}

QChar folded(QChar c)
{
    return c.toUpper();
}

// The part of a label before the shortcut text that may follow a tab.
qsizetype label_end(const QString& label)
{
    const qsizetype tab = label.indexOf(u'\t');
    return tab < 0 ? label.size() : tab;
}

// Positions in `label` of the letters a mark could go before, skipping "&&" pairs; word starts
// only when `word_starts`.
QList<qsizetype> candidates(const QString& label, bool word_starts)
{
    QList<qsizetype> positions;
    const qsizetype end = label_end(label);
    bool after_letter = false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = label[i];
        if (c == u'&') {
            ++i;  // "&&": a plain ampersand
            after_letter = false;
            continue;
        }
        if (cased_letter(c) && (!word_starts || !after_letter))
            positions.append(i);
        after_letter = c.isLetterOrNumber();
    }
    return positions;
}

// A label written in a script without case (Chinese, Hindi): letters, none of them cased.
bool uncased_script(const QString& label)
{
    if (!candidates(label, false).isEmpty())
        return false;
    const QString plain = plain_label(label);
    return std::any_of(plain.begin(), plain.end(), [](QChar c) { return c.isLetter(); });
}

// Where "(&X)" goes: before trailing blanks, colons and dots ("Size: " gives "Size(&S): ").
qsizetype suffix_position(const QString& label)
{
    qsizetype end = label_end(label);
    while (end > 0) {
        const QChar c = label[end - 1];
        if (!(c.isSpace() || c == u':' || c == u'\uff1a' || c == u'.' || c == u'\u2026'))
            break;
        --end;
    }
    return end;
}

}  // namespace

QString plain_label(const QString& label)
{
    QString plain;
    plain.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == u'(' && i + 3 < label.size() && label[i + 1] == u'&' && label[i + 2] != u'&'
            && label[i + 3] == u')') {
            i += 3;
            continue;
        }
        if (label[i] == u'&' && i + 1 < label.size())
            ++i;
        plain.append(label[i]);
    }
    return plain;
}

QChar mnemonic_of(const QString& label)
{
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != u'&')
            continue;
        if (label[i + 1] == u'&') {
            ++i;
            continue;
        }
        return folded(label[i + 1]);
    }
    return {};
}

QStringList with_mnemonics(const QStringList& labels, const QStringList& hints)
{
    QStringList result = labels;
    QSet<QChar> taken;
    QList<bool> open(labels.size(), false);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QChar mark = mnemonic_of(labels[i]);
        if (!mark.isNull())
            taken.insert(mark);
        else
            open[i] = !plain_label(labels[i]).trimmed().isEmpty();
    }
    // Word starts for every label first, so a later label's only word start is not taken by an
    // earlier label's inner letter.
    for (const bool word_starts : {true, false}) {
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (!open[i])
                continue;
            for (const qsizetype position : candidates(result[i], word_starts)) {
                const QChar c = folded(result[i][position]);
                if (taken.contains(c))
                    continue;
                taken.insert(c);
                result[i].insert(position, u'&');
                open[i] = false;
                break;
            }
        }
    }
    // Labels of a script without case: "(&X)", X from the English label or the first free letter.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (!open[i] || !uncased_script(result[i]))
            continue;
        QString pool;
        const QString hint = plain_label(hints.value(i));
        for (const bool word_starts : {true, false})
            for (const qsizetype position : candidates(hint, word_starts))
                pool.append(folded(hint[position]));
        for (char c = 'A'; c <= 'Z'; ++c)
            pool.append(QLatin1Char(c));
        for (const QChar c : std::as_const(pool)) {
            if (c.unicode() > 'Z' || c.unicode() < 'A' || taken.contains(c))
                continue;
            taken.insert(c);
            result[i].insert(suffix_position(result[i]), QStringLiteral("(&") + c + u')');
            break;
        }
    }
    return result;
}

}  // namespace tavri
