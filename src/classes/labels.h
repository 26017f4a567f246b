#pragma once
// Labelling actions from the interface text table.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <initializer_list>
#include <utility>

namespace tavri {

using ActionLabels = std::initializer_list<std::pair<QAction*, const char*>>;

// Gives each action the string of its key in the interface language `code`.
void label_actions(const QString& code, ActionLabels labels);

// A context-menu item whose shortcut is shown beside its text only: the widget the menu serves
// handles the keys itself, so the item never competes with the main window's shortcuts.
QAction* add_menu_item(QMenu* menu, const QKeySequence& shortcut = {});
// Gives `action` the shortcut that add_menu_item gives.
void set_menu_shortcut(QAction* action, const QKeySequence& shortcut);

}  // namespace tavri
