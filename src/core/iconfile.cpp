#include "iconfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>
#include <algorithm>

namespace tavri {

namespace {

constexpr int HEADER_SIZE = 6;
constexpr int ENTRY_SIZE = 16;
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// The width a PNG's header gives.
quint32 png_width(const QByteArray& png)
{
    // The signature, the header chunk's length and type, then its width.
    return png.size() >= 20 ? qFromBigEndian<quint32>(png.constData() + 16) : 0;
}

// Qt's own PNG reader alone. Left to detect the format, a reader first loads every image plug-in
// (GIF, JPEG, ICO, with their libraries) to ask each whether it knows the data.
QImage decode_png(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The icon file's images at most `largest` wide (all, when none is), decoded; empty when it is
// not an .ico of PNG images.
QList<QImage> png_images_of(const QString& path, quint32 largest = std::numeric_limits<quint32>::max())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> pngs = ico_png_images(file.readAll());
    const auto too_large = [largest](const QByteArray& png) { return png_width(png) > largest; };
    if (!std::all_of(pngs.cbegin(), pngs.cend(), too_large))
        pngs.removeIf(too_large);
    QList<QImage> images;
    for (const QByteArray& png : pngs) {
        QImage image = decode_png(png);
        if (image.isNull())
            return {};
        images.append(image);
    }
    return images;
}

}  // namespace

QList<QByteArray> ico_png_images(const QByteArray& data)
{
    if (data.size() < HEADER_SIZE)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Reserved 0, type 1 (an icon; 2 is a cursor), then the number of images.
    if (qFromLittleEndian<quint16>(bytes) != 0 || qFromLittleEndian<quint16>(bytes + 2) != 1)
        return {};
    const int count = qFromLittleEndian<quint16>(bytes + 4);
    if (count == 0 || data.size() < HEADER_SIZE + qsizetype(count) * ENTRY_SIZE)
        return {};
    QList<QByteArray> images;
    for (int i = 0; i < count; ++i) {
        const uchar* entry = bytes + HEADER_SIZE + i * ENTRY_SIZE;
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        if (offset > quint64(data.size()) || size > quint64(data.size()) - offset)
            return {};
        const QByteArray image = data.mid(offset, size);
        if (!image.startsWith(PNG_SIGNATURE))
            return {};
        images.append(image);
    }
    return images;
}

QIcon read_icon(const QString& path, int largest)
{
    return icon_of(read_icon_images(path, largest), path);
}

QList<QImage> read_icon_images(const QString& path, int largest)
{
    return png_images_of(path, quint32(std::max(largest, 0)));
}

void load_image_plugins()
{
    // A PNG reader asked whether it reads an empty buffer: asking, it loads every plug-in.
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader(&nothing, "png").canRead();
}

QIcon icon_of(const QList<QImage>& images, const QString& path)
{
    if (images.isEmpty())
        return QIcon(path);
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage largest_icon_image(const QString& path)
{
    QList<QImage> images = png_images_of(path);
    if (images.isEmpty()) {
        // A plain read gives the first image, the smallest.
        QImageReader reader(path);
        for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                break;
            images.append(reader.read());
        }
    }
    QImage largest;
    for (const QImage& image : images)
        if (image.width() * qint64(image.height()) > largest.width() * qint64(largest.height()))
            largest = image;
    return largest;
}

}  // namespace tavri
