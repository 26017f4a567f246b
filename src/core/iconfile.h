#pragma once
// The program's icon file (.ico) read without Qt's image plug-ins: loading the plug-in and
// reading every image through it cost each start several milliseconds. An .ico whose images are
// all PNG (as the program's own is) is taken apart here; any other goes through Qt's readers.
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <limits>

namespace tavri {

// The PNG data of each image of the icon file `data`, in file order; empty when `data` is not an
// icon file, an entry lies outside it, or an image is not PNG.
QList<QByteArray> ico_png_images(const QByteArray& data);

// The icon of file `path` with each of its sizes; of an .ico of PNG images only those at most
// `largest` pixels wide, when it has any (decoding a large image costs a start milliseconds that
// a window frame or task bar never shows). Null when nothing can be read.
QIcon read_icon(const QString& path, int largest = std::numeric_limits<int>::max());

// read_icon in two steps: the decoded images of an .ico of PNG images (any thread, also before
// the application exists; no image plug-in is loaded), then the icon made of them (the
// application's thread); empty images make it through Qt's readers.
QList<QImage> read_icon_images(const QString& path, int largest = std::numeric_limits<int>::max());
QIcon icon_of(const QList<QImage>& images, const QString& path);

// Loads Qt's image plug-ins. The first image read by its file's name, or without saying its
// format, loads them all (to ask each whether it reads the data): the window's first icons from
// files do. Any thread, once the application exists; done on another, the window need not wait.
void load_image_plugins();

// The largest image of file `path`, which may hold several (an icon); null when none can be read.
QImage largest_icon_image(const QString& path);

}  // namespace tavri
