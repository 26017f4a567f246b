#include "lineedit.h"

#include "labels.h"

#include <utility>

LineEditMenu::LineEditMenu(QLineEdit* field) : ContextMenu(field), p(field)
{
    // The shortcuts are given at the first opening: every shortcut joins one application-wide
    // list, and a dialog with thousands of fields would spend minutes filling it.
    auto item = [this](QKeySequence::StandardKey shortcut) {
        QAction* action = tavri::add_menu_item(this, QKeySequence());
        pending_shortcuts_.append({action, QKeySequence(shortcut)});
        return action;
    };
    add_edit_actions(this, item, field);
    serve(field);
}

void LineEditMenu::install_when_needed(QLineEdit* field)
{
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(field, &QWidget::customContextMenuRequested, field, [field](const QPoint& position) {
        // From now on the menu's own event filter answers, as for any other field.
        field->setContextMenuPolicy(Qt::DefaultContextMenu);
        (new LineEditMenu(field))->context_menu(field->mapToGlobal(position));
    });
}

void LineEditMenu::relabel()
{
    for (const auto& [action, shortcut] : std::exchange(pending_shortcuts_, {}))
        tavri::set_menu_shortcut(action, shortcut);
    label_edit_actions(language());
}
