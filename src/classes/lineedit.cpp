#include "lineedit.h"

#include "labels.h"
#include "settings.h"
#include "texts.h"

#include <QContextMenuEvent>
#include <utility>

LineEditMenu::LineEditMenu(QLineEdit* field) : QMenu(field), p(field)
{
    lang_s = tavri::open_group(QStringLiteral("Settings"));
    // The shortcuts are given at the first opening: every shortcut joins one application-wide
    // list, and a dialog with thousands of fields would spend minutes filling it.
    auto item = [this](QKeySequence::StandardKey shortcut, auto slot) {
        QAction* action = tavri::add_menu_item(this, QKeySequence());
        pending_shortcuts_.append({action, QKeySequence(shortcut)});
        connect(action, &QAction::triggered, p, slot);
        return action;
    };
    undo = item(QKeySequence::Undo, &QLineEdit::undo);
    redo = item(QKeySequence::Redo, &QLineEdit::redo);
    addSeparator();
    cut = item(QKeySequence::Cut, &QLineEdit::cut);
    copy = item(QKeySequence::Copy, &QLineEdit::copy);
    paste = item(QKeySequence::Paste, &QLineEdit::paste);
    select_all = item(QKeySequence::SelectAll, &QLineEdit::selectAll);
    field->installEventFilter(this);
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
    tavri::label_actions(tavri::stored_language(*lang_s), {{undo, "undo"}, {redo, "redo"}, {cut, "cut"},
                                                          {copy, "copy"}, {paste, "paste"},
                                                          {select_all, "select_all"}});
}

void LineEditMenu::context_menu(const QPoint& global_position)
{
    relabel();
    popup(global_position);
}

bool LineEditMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == p && event->type() == QEvent::ContextMenu) {
        context_menu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QMenu::eventFilter(watched, event);
}
