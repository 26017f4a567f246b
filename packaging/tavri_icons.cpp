// Build-time tool: writes the hicolor theme's PNG icons from the program's .ico file.
// Usage: tavri_icons <icon.ico> <output folder> <size>...
// Each size takes the .ico's image of exactly that size when it has one, else the largest image
// scaled down smoothly.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() < 4) {
        err << "usage: tavri_icons <icon.ico> <output folder> <size>...\n";
        return 2;
    }
    QImageReader reader(arguments[1]);
    QList<QImage> images;
    do {
        QImage image = reader.read();
        if (!image.isNull())
            images.append(image);
    } while (reader.jumpToNextImage());
    if (images.isEmpty()) {
        err << "cannot read " << arguments[1] << ": " << reader.errorString() << "\n";
        return 1;
    }
    const QImage* largest = &images.first();
    for (const QImage& image : images)
        if (image.width() > largest->width())
            largest = &image;
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments[i].toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            err << "bad size " << arguments[i] << "\n";
            return 2;
        }
        QImage picture;
        for (const QImage& image : images)
            if (image.width() == size && image.height() == size)
                picture = image;
        if (picture.isNull())
            picture = largest->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[2]).arg(size);
        if (!QDir().mkpath(folder) || !picture.save(folder + QStringLiteral("/tavri.png"), "PNG")) {
            err << "cannot write " << folder << "/tavri.png\n";
            return 1;
        }
    }
    return 0;
}
