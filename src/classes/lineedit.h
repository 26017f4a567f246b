#pragma once
// The context menu of every single-line field; relabelled in the stored language at each opening.
#include "contextmenu.h"
#include "editactions.h"

#include <QLineEdit>

class LineEditMenu : public ContextMenu, public EditActions {
    Q_OBJECT

public:
    // Installs itself as the context-menu handler of `field`, whose child it becomes.
    explicit LineEditMenu(QLineEdit* field);

    // Gives `field` its menu when a context menu is first asked for there: a dialog with
    // thousands of fields then makes no menu that is never opened.
    static void install_when_needed(QLineEdit* field);

    void relabel() override;

    QLineEdit* p = nullptr;

private:
    QList<QPair<QAction*, QKeySequence>> pending_shortcuts_;
};
