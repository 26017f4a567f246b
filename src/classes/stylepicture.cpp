#include "stylepicture.h"

#include <QApplication>
#include <QFile>

namespace tavri {

namespace {

bool desktop_names_an_icon_theme()
{
    return QIcon::themeName() != QIcon::fallbackThemeName();
}

// The name of the style's own picture of `pixmap`; empty for one without.
QString picture_name(QStyle::StandardPixmap pixmap)
{
    switch (pixmap) {
    case QStyle::SP_DirIcon:
        return QStringLiteral("dirclosed");
    case QStyle::SP_FileIcon:
        return QStringLiteral("file");
    case QStyle::SP_MessageBoxInformation:
        return QStringLiteral("information");
    case QStyle::SP_MessageBoxWarning:
        return QStringLiteral("warning");
    default:
        return {};
    }
}

// The style's own picture `name` in its sizes; null where this Qt keeps them elsewhere.
QIcon picture_named(const QString& name)
{
    QIcon icon;
    for (int size : {16, 32, 128}) {
        const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

}  // namespace

QIcon style_picture(QStyle::StandardPixmap pixmap)
{
    const QString name = picture_name(pixmap);
    if (name.isEmpty() || desktop_names_an_icon_theme())
        return {};
    return picture_named(name);
}

QIcon standard_icon(QStyle::StandardPixmap pixmap)
{
    const QIcon picture = style_picture(pixmap);
    return picture.isNull() ? QApplication::style()->standardIcon(pixmap) : picture;
}

}  // namespace tavri
