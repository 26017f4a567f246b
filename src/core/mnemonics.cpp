#include "mnemonics.h"

#include <QHash>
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

namespace {

// Marks chosen for labels without one: greedy in the order of preference, then, for a label left
// without a letter, the labels marked here give theirs up where they can take another (augmenting
// paths), so a short label like "Add" finds a letter whenever an assignment exists.
class MarkChooser {
public:
    MarkChooser(const QStringList& labels, QSet<QChar> fixed) : fixed_(std::move(fixed))
    {
        options_.resize(labels.size());
        chosen_.fill(-1, labels.size());
        for (qsizetype i = 0; i < labels.size(); ++i)
            for (const bool word_starts : {true, false})
                for (const qsizetype position : candidates(labels[i], word_starts))
                    options_[i].append(position);
        text_ = labels;
    }
    // Word starts for every label first, so a later label's only word start is not taken by an
    // earlier label's inner letter.
    void choose_greedily(const QList<bool>& open)
    {
        for (const bool word_starts : {true, false})
            for (qsizetype i = 0; i < text_.size(); ++i) {
                if (!open[i] || chosen_[i] >= 0)
                    continue;
                for (const qsizetype position : candidates(text_[i], word_starts)) {
                    const QChar c = folded(text_[i][position]);
                    if (fixed_.contains(c) || owner_.contains(c))
                        continue;
                    take(i, position);
                    break;
                }
            }
    }
    void choose_for_the_rest(const QList<bool>& open)
    {
        for (qsizetype i = 0; i < text_.size(); ++i) {
            if (!open[i] || chosen_[i] >= 0)
                continue;
            QSet<QChar> visited;
            reassign(i, visited);
        }
    }
    qsizetype position(qsizetype i) const { return chosen_[i]; }
    QSet<QChar> taken() const
    {
        QSet<QChar> all = fixed_;
        for (auto it = owner_.cbegin(); it != owner_.cend(); ++it)
            all.insert(it.key());
        return all;
    }

private:
    void take(qsizetype i, qsizetype position)
    {
        owner_.insert(folded(text_[i][position]), i);
        chosen_[i] = position;
    }
    bool reassign(qsizetype i, QSet<QChar>& visited)
    {
        for (const qsizetype position : std::as_const(options_[i])) {
            const QChar c = folded(text_[i][position]);
            if (fixed_.contains(c) || visited.contains(c))
                continue;
            visited.insert(c);
            const auto holder = owner_.constFind(c);
            if (holder == owner_.cend() || reassign(*holder, visited)) {
                take(i, position);
                return true;
            }
        }
        return false;
    }

    QStringList text_;
    QSet<QChar> fixed_;
    QList<QList<qsizetype>> options_;
    QList<qsizetype> chosen_;
    QHash<QChar, qsizetype> owner_;
};

}  // namespace

QStringList with_mnemonics(const QStringList& labels, const QStringList& hints)
{
    QStringList result = labels;
    QSet<QChar> fixed;
    QList<bool> open(labels.size(), false);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QChar mark = mnemonic_of(labels[i]);
        if (!mark.isNull())
            fixed.insert(mark);
        else
            open[i] = !plain_label(labels[i]).trimmed().isEmpty();
    }
    MarkChooser chooser(labels, fixed);
    chooser.choose_greedily(open);
    chooser.choose_for_the_rest(open);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (!open[i] || chooser.position(i) < 0)
            continue;
        result[i].insert(chooser.position(i), u'&');
        open[i] = false;
    }
    QSet<QChar> taken = chooser.taken();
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
