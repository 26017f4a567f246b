/*
 * Fills action texts from the text table and gives menu items shortcuts that are shown but left to
 * the served widget to handle.
 */
#include "labels.h"

#include "texts.h"

namespace tavri {

void label_actions(const QString& code, ActionLabels labels)
{
    for (const auto& [action, key] : labels)
        action->setText(text(key, code));
}

QAction* add_menu_item(QMenu* menu, const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(QString());
    set_menu_shortcut(action, shortcut);
    return action;
}

void set_menu_shortcut(QAction* action, const QKeySequence& shortcut)
{
    // An empty sequence, the default for add_menu_item(), leaves the action as it was.
    if (shortcut.isEmpty())
        return;
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
}

}  // namespace tavri
