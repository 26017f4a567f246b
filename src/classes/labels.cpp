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
    if (shortcut.isEmpty())
        return action;
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    return action;
}

}  // namespace tavri
