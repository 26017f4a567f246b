#pragma once
// The six editing items that the editor's context menus, the fields' menu and the Edit menu all
// show alike: declared, ordered, wired and labelled here only.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <functional>

// Undo, Redo, a separator, Cut, Copy, Paste and Select all, each with its standard shortcut.
class EditActions {
public:
    enum Edit { Undo, Redo, Cut, Copy, Paste, SelectAll };
    using MakeItem = std::function<QAction*(QKeySequence::StandardKey)>;

    // Makes the six items in order, each with `make` (which also puts it into `menu`), with a
    // separator in `menu` after Redo. A triggered item calls `edit` while `context` lives.
    void add_edit_actions(QMenu* menu, const MakeItem& make, QObject* context, std::function<void(Edit)> edit);
    // The same, editing `target` itself (a single-line field, a text editor).
    template <class Target>
    void add_edit_actions(QMenu* menu, const MakeItem& make, Target* target)
    {
        add_edit_actions(menu, make, target, [target](Edit edit) { apply(target, edit); });
    }
    // Gives the six their texts in the interface language `code`.
    void label_edit_actions(const QString& code) const;

    template <class Target>
    static void apply(Target* target, Edit edit)
    {
        switch (edit) {
        case Undo: target->undo(); break;
        case Redo: target->redo(); break;
        case Cut: target->cut(); break;
        case Copy: target->copy(); break;
        case Paste: target->paste(); break;
        case SelectAll: target->selectAll(); break;
        }
    }

    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* select_all = nullptr;
};
