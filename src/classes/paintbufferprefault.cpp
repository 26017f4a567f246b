#include "paintbufferprefault.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

PaintBufferPrefault::PaintBufferPrefault(QWidget* window, std::future<void> done)
    : QObject(window), done_(std::move(done))
{
}

void PaintBufferPrefault::start(QWidget* window)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    // The repaint keeps a buffer of the window's size; sized now, it is the one painted first.
    store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const auto page = static_cast<quintptr>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<quintptr>(image->constBits());
    const quintptr begin = first & ~(page - 1);
    const quintptr length = first + static_cast<quintptr>(image->sizeInBytes()) - begin;
    // Mapping in writes nothing: painting may start meanwhile.
    auto done = std::async(std::launch::async,
                           [begin, length] { madvise(reinterpret_cast<void*>(begin), length, MADV_POPULATE_WRITE); });
    new PaintBufferPrefault(window, std::move(done));
#else
    Q_UNUSED(window);
#endif
}
