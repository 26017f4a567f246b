#pragma once
#include <QObject>
#include <future>

class QWidget;

// Maps in the pages of a window's paint buffer on another core while the window manager maps the
// window. The first paint writes every page of the buffer, and the first write to a page costs a
// fault each: about 10 ms of a 1000 x 700 window's first paint on a virtual machine, more than the
// painting. Only where the system maps pages in ahead on request (Linux); elsewhere it does nothing.
class PaintBufferPrefault : public QObject {
public:
    // Sizes the paint buffer of `window` (shown, a window of its own) as its first paint would,
    // and maps it in. The buffer's content is left as it is.
    static void start(QWidget* window);

private:
    PaintBufferPrefault(QWidget* window, std::future<void> done);
    // Its destruction, with the window's children, waits until the buffer is mapped in: the buffer
    // goes later with the window.
    std::future<void> done_;
};
