#include "texteditwindow.h"

#include "editortab.h"
#include "idewindow.h"
#include "texts.h"

TextEditWindowMenu::TextEditWindowMenu(EditorTab* editor, IdeWindow* main_window) : TextEditMenu(editor, main_window)
{
    addSeparator();
    exit = add_item(QKeySequence(QStringLiteral("Alt+F4")));
    connect(exit, &QAction::triggered, this, [this] { ide->close_window_mode(p); });
}

void TextEditWindowMenu::relabel()
{
    exit->setText(tavri::text("close_btn", language()));
    TextEditMenu::relabel();
}
