#include "textfingerprint.h"

#include <QCryptographicHash>

namespace tavri {

namespace {

QByteArray digest_of(QStringView text)
{
    // BLAKE2b is the fastest strong digest Qt offers; a 40 MB file hashes in a fraction of a second.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.data()), text.size() * qsizetype(sizeof(QChar))));
    return hash.result();
}

}  // namespace

TextFingerprint TextFingerprint::of(QStringView text)
{
    return {text.size(), digest_of(text)};
}

bool TextFingerprint::matches(QStringView text) const
{
    // The length settles almost every edit without reading the text.
    return length == text.size() && digest == digest_of(text);
}

}  // namespace tavri
