/*
 * Appends a separator and one closing action to the inherited editor menu; triggering it only
 * emits close_requested, leaving the work to listeners.
 */
#include "texteditwindow.h"

#include "editortab.h"
#include "texts.h"

TextEditWindowMenu::TextEditWindowMenu(EditorTab* editor) : TextEditMenu(editor)
{
    addSeparator();
    exit = add_item(QKeySequence(QStringLiteral("Alt+F4")));
    connect(exit, &QAction::triggered, this, [this] { Q_EMIT close_requested(p); });
}

void TextEditWindowMenu::relabel()
{
    exit->setText(tavri::text("close_btn", language()));
    TextEditMenu::relabel();
}
