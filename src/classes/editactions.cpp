/*
 * Builds the shared editing items through the caller's factory and wires each to one callback with
 * its own enum value; labelling uses the pointers stored then, so it has to come after.
 */
#include "editactions.h"

#include "labels.h"

void EditActions::add_edit_actions(QMenu* menu, const MakeItem& make, QObject* context,
                                   std::function<void(Edit)> edit)
{
    auto item = [&](QKeySequence::StandardKey shortcut, Edit which) {
        QAction* action = make(shortcut);
        // Captures `edit` and `which` by value, because the connection outlives this call.
        QObject::connect(action, &QAction::triggered, context, [edit, which] { edit(which); });
        return action;
    };
    undo = item(QKeySequence::Undo, Undo);
    redo = item(QKeySequence::Redo, Redo);
    menu->addSeparator();
    cut = item(QKeySequence::Cut, Cut);
    copy = item(QKeySequence::Copy, Copy);
    paste = item(QKeySequence::Paste, Paste);
    select_all = item(QKeySequence::SelectAll, SelectAll);
}

void EditActions::label_edit_actions(const QString& code) const
{
    tavri::label_actions(code, {{undo, "undo"}, {redo, "redo"}, {cut, "cut"}, {copy, "copy"}, {paste, "paste"},
                                {select_all, "select_all"}});
}
