#pragma once
// Stock icons without the icon theme's look-up where the desktop names no theme. Qt's theme is
// then hicolor, the one every theme falls back to: it holds programs' own icons (and some of their
// file types), no folder, plain file or message icon. Finding that out reads its 55 KB index, about
// 6 to 9 ms the first time; the look-up ends with the style's own pictures, which are taken at once
// instead.
#include <QIcon>
#include <QStyle>

namespace tavri {

// The style's own picture of `pixmap` where the desktop names no icon theme, for the folder, the
// plain file, and the information and warning icons; null for any other, where the desktop names a
// theme, or where this Qt keeps its pictures elsewhere.
QIcon style_picture(QStyle::StandardPixmap pixmap);

// QStyle::standardIcon(pixmap) of the application's style: the style's own picture where there is
// one (the same picture the look-up ends with).
QIcon standard_icon(QStyle::StandardPixmap pixmap);

}  // namespace tavri
