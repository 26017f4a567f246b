#include "fuzzsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace tavri::fuzz {

namespace {

QTemporaryDir* home = nullptr;

// In memory where the system has a place for it: the targets write real files for every input,
// and a disk file system writes a file truncated and written again back to disk when it closes.
QTemporaryDir* make_home()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isDir() && memory.isWritable()) {
        auto* dir = new QTemporaryDir(memory.filePath() + QStringLiteral("/tavri-fuzz-XXXXXX"));
        if (dir->isValid())
            return dir;
        delete dir;
    }
    return new QTemporaryDir;
}

}  // namespace

QString setup()
{
    if (home)
        return home->path();
    home = make_home();
    std::atexit([] { delete home; });
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + "/.config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home->path() + "/run").toUtf8());
    QDir().mkpath(home->path() + "/run");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own warnings about odd input (a bad colour name, say) are expected here.
    qputenv("QT_LOGGING_RULES", "*.warning=false");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return home->path();
}

QString scratch_folder(const QString& name)
{
    const QString folder = setup() + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

uint8_t Input::byte()
{
    return at_ < size_ ? data_[at_++] : 0;
}

unsigned Input::below(unsigned bound)
{
    if (bound == 0)
        return 0;
    unsigned value = byte();
    if (bound > 256)
        value = value << 8 | byte();
    return value % bound;
}

QByteArray Input::until(char separator)
{
    const size_t from = at_;
    while (at_ < size_ && data_[at_] != uint8_t(separator))
        ++at_;
    QByteArray part(reinterpret_cast<const char*>(data_ + from), qsizetype(at_ - from));
    if (at_ < size_)
        ++at_;
    return part;
}

QByteArray Input::rest()
{
    QByteArray part(reinterpret_cast<const char*>(data_ + at_), qsizetype(size_ - at_));
    at_ = size_;
    return part;
}

void fail(const char* file, int line, const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

}  // namespace tavri::fuzz
