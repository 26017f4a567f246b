#pragma once
// Text encodings by the names the settings offer: strict decoding, encoding, byte-order marks.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tavri {

// Whether `name` is one of the encodings Tavri can read and write.
bool is_known_encoding(const QString& name);
// `data` decoded strictly: nothing (with a reason) when any byte sequence is invalid in the
// encoding or the encoding is unknown. "utf-8-sig", "utf-16" and "utf-32" take a leading
// byte-order mark away.
std::optional<QString> decode_strict(const QByteArray& data, const QString& encoding, QString* error = nullptr);
// `text` encoded: nothing (with a reason) when a character cannot be represented. "utf-8-sig",
// "utf-16" and "utf-32" write a byte-order mark first.
std::optional<QByteArray> encode_text(const QString& text, const QString& encoding, QString* error = nullptr);

}  // namespace tavri
