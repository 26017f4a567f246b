/*
 * Gives a test program a home folder of its own and small helpers for making and reading files.
 * TemporaryHome works through environment variables, which hold for the whole process and stay set
 * after it is destroyed, so it must be made before anything reads them.
 */
#include "tavritest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavri::test {

TemporaryHome::TemporaryHome()
{
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/.cache")).toUtf8());
    // Windows made by tests check for updates at a closed loopback port, never on the internet.
    if (qEnvironmentVariableIsEmpty("TAVRI_UPDATE_URL"))
        qputenv("TAVRI_UPDATE_URL", "https://127.0.0.1:1");
}

QString make_folder(const QString& base, const QString& name)
{
    const QString path = base + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure marks the test as failed but returns only from this function; the caller goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace tavri::test
