/*
 * Filters a widget's events and passes its close events to a stored function.
 */
#include "closerouter.h"

CloseRouter::CloseRouter(QWidget* widget, std::function<void(QCloseEvent*)> handler)
    : QObject(widget), widget_(widget), handler_(std::move(handler))
{
    widget->installEventFilter(this);
}

void CloseRouter::remove_from(QWidget* widget)
{
    for (CloseRouter* router : widget->findChildren<CloseRouter*>(Qt::FindDirectChildrenOnly)) {
        widget->removeEventFilter(router);
        router->deleteLater();
    }
}

bool CloseRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_ && event->type() == QEvent::Close) {
        handler_(static_cast<QCloseEvent*>(event));
        // The widget's own closeEvent is skipped; it still hides unless the handler ignores the
        // event, which starts out accepted.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
