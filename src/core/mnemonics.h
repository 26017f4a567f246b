#pragma once
// Mnemonics (the underlined letter that Alt plus the letter, or the letter alone in an open menu,
// chooses) for the labels of one menu or dialog, in whatever interface language they are.
//
// Labels use Qt's marking: "&x" marks x, "&&" stands for a plain "&". Nothing else of a label's
// text changes, except that a label without a letter that has upper and lower case (Chinese,
// Hindi) gets "(&X)" appended, as programs in those languages show it.
#include <QChar>
#include <QString>
#include <QStringList>

namespace tavri {

// The label as it reads: the marks taken out ("&&" gives "&"), an appended "(&X)" dropped.
QString plain_label(const QString& label);
// The letter a marked label answers to, in upper case; a null character when it has none.
QChar mnemonic_of(const QString& label);
// The labels of one menu or dialog, each with a mnemonic no other of them has where a free one
// exists. A label that has one keeps it. Others take a free letter of their own, word starts first;
// a label with no letter of a cased script appends "(&X)", X taken from its hint (the same item's
// English label, when given) or else the first free Latin letter. Empty labels stay empty; a
// label whose letters are all taken gets none. Text after a tab (a shortcut shown) is left alone.
QStringList with_mnemonics(const QStringList& labels, const QStringList& hints = {});

}  // namespace tavri
