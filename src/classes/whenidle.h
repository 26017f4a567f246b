#pragma once
// Runs a function once a window is on screen, has been painted and the event loop has run dry:
// a zero timer posted when the loop was about to wait is the only event handled before it fires.
// Work the user does not see (the start's update check) waits for this, so it does not compete
// with the first paint. Header only and Qt only: the start-up benchmark's bare window uses it too.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace tavri {

class WhenIdle : public QObject {
public:
    // `at_latest_ms` >= 0 runs `work` after that long even if the window never shows (hidden,
    // minimised, a platform that never exposes it). The object belongs to `window`.
    WhenIdle(QWidget* window, std::function<void()> work, int at_latest_ms = -1)
        : QObject(window), window_(window), work_(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { probe(); });
        if (at_latest_ms >= 0)
            QTimer::singleShot(at_latest_ms, this, [this] { run(); });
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
    void probe()
    {
        if (probing_ || !painted_ || !window_->windowHandle() || !window_->windowHandle()->isExposed())
            return;
        probing_ = true;
        const quint64 before = events_;
        QTimer::singleShot(0, this, [this, before] {
            probing_ = false;
            // Its own timer event is the one counted.
            if (events_ - before <= 1)
                run();
        });
    }

    void run()
    {
        if (ran_)
            return;
        ran_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
        deleteLater();
        work_();
    }

    QWidget* window_;
    std::function<void()> work_;
    bool painted_ = false;
    bool probing_ = false;
    bool ran_ = false;
    quint64 events_ = 0;
};

}  // namespace tavri
