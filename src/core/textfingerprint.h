#pragma once
// What a text was, kept small: its length and a strong digest. An editor compares its text with
// the text last loaded or saved without keeping a second full copy of a large file.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tavri {

struct TextFingerprint {
    // -1 for "no text yet": matches nothing.
    qsizetype length = -1;
    QByteArray digest;

    static TextFingerprint of(QStringView text);
    // Exact for every practical purpose: equal lengths and equal 256-bit digests.
    bool matches(QStringView text) const;
    bool operator==(const TextFingerprint& other) const = default;
};

inline bool operator==(const TextFingerprint& fingerprint, const QString& text) { return fingerprint.matches(text); }
inline bool operator==(const QString& text, const TextFingerprint& fingerprint) { return fingerprint.matches(text); }

}  // namespace tavri
