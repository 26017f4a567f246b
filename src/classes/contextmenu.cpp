/*
 * Installs itself as an event filter on the served objects and, on a context-menu event there,
 * relabels its items before popping up at the event's global position.
 */
#include "contextmenu.h"

#include "settings.h"
#include "texts.h"

#include <QContextMenuEvent>

ContextMenu::ContextMenu(QWidget* parent) : QMenu(parent), lang_s(tavri::open_group(QStringLiteral("Settings"))) {}

void ContextMenu::context_menu(const QPoint& global_position)
{
    relabel();
    popup(global_position);
}

QString ContextMenu::language()
{
    return tavri::stored_language(*lang_s);
}

void ContextMenu::serve(QObject* widget)
{
    served_.append(widget);
    widget->installEventFilter(this);
}

bool ContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && served_.contains(watched)) {
        context_menu(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Consumes the event, so the widget's own context menu does not open as well.
        return true;
    }
    return QMenu::eventFilter(watched, event);
}
