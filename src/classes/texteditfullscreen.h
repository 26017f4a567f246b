#pragma once
// The context menu of an editor in a presentation window: the window menu, its exit item
// reading "Exit presentation", and a font-scale submenu relative to the stored font.
#include "texteditwindow.h"

#include <QActionGroup>

class TextEditFullscreenMenu : public TextEditWindowMenu {
    Q_OBJECT

public:
    explicit TextEditFullscreenMenu(EditorTab* editor);

    void relabel() override;
    // Gives the editor the stored font scaled by the chosen percentage.
    void coef_triggered(QAction* action);

    QMenu* coef = nullptr;
    QActionGroup* coef_group = nullptr;
};
