#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tavri {

// Placeholder served by Qt's built-in UTF-8 only; the full converter table replaces it.
bool is_known_encoding(const QString& name)
{
    return name == QLatin1String("utf-8");
}

std::optional<QString> decode_strict(const QByteArray& data, const QString& encoding, QString* error)
{
    QStringDecoder decoder(encoding.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        if (error)
            *error = QStringLiteral("Unknown encoding %1").arg(encoding);
        return std::nullopt;
    }
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("The data is not valid %1").arg(encoding);
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> encode_text(const QString& text, const QString& encoding, QString* error)
{
    QStringEncoder encoder(encoding.toLatin1().constData(), QStringEncoder::Flag::Stateless);
    if (!encoder.isValid()) {
        if (error)
            *error = QStringLiteral("Unknown encoding %1").arg(encoding);
        return std::nullopt;
    }
    QByteArray data = encoder.encode(text);
    if (encoder.hasError()) {
        if (error)
            *error = QStringLiteral("The text cannot be written in %1").arg(encoding);
        return std::nullopt;
    }
    return data;
}

}  // namespace tavri
