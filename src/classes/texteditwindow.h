#pragma once
// The context menu of an editor shown in a detached window: the editor menu plus Close.
#include "textedit.h"

class TextEditWindowMenu : public TextEditMenu {
    Q_OBJECT

public:
    TextEditWindowMenu(EditorTab* editor, IdeWindow* main_window);

    void relabel() override;

    QAction* exit = nullptr;
};
