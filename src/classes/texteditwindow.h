#pragma once
// The context menu of an editor shown in a detached window: the editor menu plus Close.
#include "textedit.h"

class TextEditWindowMenu : public TextEditMenu {
    Q_OBJECT

public:
    explicit TextEditWindowMenu(EditorTab* editor);

    void relabel() override;

    QAction* exit = nullptr;

Q_SIGNALS:
    // Close (or Exit presentation): the editor goes back into the tab container.
    void close_requested(QWidget* editor);
};
