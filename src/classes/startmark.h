#pragma once
// Start-up measurement. With TAVRI_START_MARK set in the environment, a program that calls
// mark_start_when_idle(window) prints "START_MARK <ms>" once that window is on screen, has been
// painted and the event loop has run dry (a zero timer comes round with nothing else handled
// meanwhile), then ends at once. <ms> is the monotonic clock, the same in every process, so
// whoever started the program subtracts its own reading. Header only and Qt only: the bare
// window that start-up is compared with uses it too.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tavri {

class StartMark : public QObject {
public:
    explicit StartMark(QWidget* window) : QObject(window), window_(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { probe(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window_)
            painted_ = true;
        ++events_;
        return false;
    }

private:
    static double now_ms()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    // Idle: a zero timer posted when the loop was about to wait is the only event handled
    // before it fires (its own timer event is the one counted).
    void probe()
    {
        if (probing_ || !painted_ || !window_->windowHandle() || !window_->windowHandle()->isExposed())
            return;
        probing_ = true;
        const quint64 before = events_;
        QTimer::singleShot(0, this, [this, before] {
            probing_ = false;
            if (events_ - before > 1)
                return;
            std::printf("START_MARK %.3f\n", now_ms());
            std::fflush(stdout);
            std::_Exit(0);
        });
    }

    QWidget* window_;
    bool painted_ = false;
    bool probing_ = false;
    quint64 events_ = 0;
};

// Does nothing unless TAVRI_START_MARK is set.
inline void mark_start_when_idle(QWidget* window)
{
    if (!qEnvironmentVariableIsEmpty("TAVRI_START_MARK"))
        new StartMark(window);
}

}  // namespace tavri
