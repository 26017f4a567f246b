/*
 * Checks how icons are read, both from the program's own .ico and from files built in memory. The
 * helpers draw PNG images and pack them into an .ico byte by byte, so a test can spoil a single
 * field. Good files must give the expected sizes, and the program's icon the same pixels as Qt's
 * own reader. Malformed data must give an empty list from ico_png_images, while read_icon and
 * largest_icon_image also take ordinary image files and come back empty for a missing one.
 */
#include "functions.h"
#include "iconfile.h"
#include "tavritest.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

namespace {

QByteArray png_of_size(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // The size doubles as the blue value, so images of different sizes differ in colour too. A
    // QColor channel ends at 255, so size must not go beyond that.
    image.fill(QColor(10, 20, size));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// An .ico with the given images, each entry pointing at its own data.
QByteArray ico_of(const QList<QByteArray>& images, quint16 type = 1)
{
    // Six bytes of header and 16 for each entry, filled with zeros. The entries' width and height
    // stay zero, yet made.ico below must read as 16 and 64, so the sizes have to come from the PNG
    // data.
    QByteArray data(6 + 16 * images.size(), '\0');
    auto* bytes = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian<quint16>(type, bytes + 2);
    qToLittleEndian<quint16>(quint16(images.size()), bytes + 4);
    for (qsizetype i = 0; i < images.size(); ++i) {
        uchar* entry = bytes + 6 + 16 * i;
        qToLittleEndian<quint32>(quint32(images[i].size()), entry + 8);
        // The image is appended next, so the current length is its offset. With two images the
        // first starts at 6 + 2 * 16 = 38 and the second right behind it.
        qToLittleEndian<quint32>(quint32(data.size()), entry + 12);
        data += images[i];
        // Appending may move the array's memory, so the pointer is fetched again before the next
        // entry is written.
        bytes = reinterpret_cast<uchar*>(data.data());
    }
    return data;
}

}  // namespace

class TestIconFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void program_icon_reads_as_through_the_plugin()
    {
        const QString path = tavri::resource_path(QStringLiteral("Tavri.ico"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(tavri::ico_png_images(file.readAll()).size(), 4);
        const QIcon icon = tavri::read_icon(path);
        QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
        // Only the sizes asked for are decoded; a file of larger ones only gives them all.
        QCOMPARE(tavri::read_icon(path, 48).availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
        // No image is as small as 8, so the limit is dropped and the icon keeps its four sizes.
        QCOMPARE(tavri::read_icon(path, 8).availableSizes().size(), 4);
        // The same pixels as Qt's own reader gives.
        QImageReader reader(path);
        // Takes the last image as the largest, which the size check below confirms for this file.
        QVERIFY(reader.jumpToImage(reader.imageCount() - 1));
        const QImage largest = reader.read();
        QCOMPARE(largest.size(), QSize(256, 256));
        QCOMPARE(tavri::largest_icon_image(path).convertToFormat(QImage::Format_ARGB32),
                 largest.convertToFormat(QImage::Format_ARGB32));
    }

    void malformed_icons_give_no_images_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = ico_of({png_of_size(16), png_of_size(32)});
        QByteArray outside = good;
        // The first entry's offset, at 6 + 12, is set to the file's length, so its data would
        // begin just past the end.
        qToLittleEndian<quint32>(quint32(good.size()), reinterpret_cast<uchar*>(outside.data()) + 6 + 12);
        QByteArray too_long = good;
        // The second entry's length, at 6 + 16 + 8, gets the largest 32-bit value. Added to the
        // offset in 32 bits it would wrap round: offset 100 would give an end of 99, which looks
        // valid.
        qToLittleEndian<quint32>(0xffffffffu, reinterpret_cast<uchar*>(too_long.data()) + 6 + 16 + 8);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << good.left(6);
        // The header announces two entries, but only 8 of the second one's 16 bytes are there.
        QTest::newRow("entries cut off") << good.left(6 + 16 + 8);
        QTest::newRow("a cursor") << ico_of({png_of_size(16)}, 2);
        QTest::newRow("no images") << ico_of({});
        QTest::newRow("offset past the end") << outside;
        QTest::newRow("size past the end") << too_long;
        // One entry that is not a PNG is enough to turn down the whole file, good image included.
        QTest::newRow("a bitmap among them") << ico_of({png_of_size(16), QByteArray(40, 'B')});
        QTest::newRow("not an icon") << png_of_size(16);
    }
    void malformed_icons_give_no_images()
    {
        QFETCH(QByteArray, data);
        QVERIFY(tavri::ico_png_images(data).isEmpty());
    }

    // Files the PNG path cannot take still come through Qt's readers; a missing one is null.
    void other_files_through_the_readers()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("icon.png"));
        QVERIFY(QImage(24, 24, QImage::Format_ARGB32).save(png));
        QCOMPARE(tavri::read_icon(png).availableSizes(), QList<QSize>({QSize(24, 24)}));
        QCOMPARE(tavri::largest_icon_image(png).size(), QSize(24, 24));
        QVERIFY(tavri::read_icon(dir.filePath(QStringLiteral("none.ico"))).availableSizes().isEmpty());
        QVERIFY(tavri::largest_icon_image(dir.filePath(QStringLiteral("none.ico"))).isNull());
        const QString made = dir.filePath(QStringLiteral("made.ico"));
        QFile file(made);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ico_of({png_of_size(16), png_of_size(64)}));
        // Closed before reading, so the bytes are on disk and not still in the buffer.
        file.close();
        QCOMPARE(tavri::read_icon(made).availableSizes(), QList<QSize>({QSize(16, 16), QSize(64, 64)}));
        QCOMPARE(tavri::largest_icon_image(made).size(), QSize(64, 64));
    }
};

TAVRI_TEST_MAIN(TestIconFile)
#include "test_iconfile.moc"
