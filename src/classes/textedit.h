#pragma once
// The context menu of an editor tab in the tab container: editing, Find, Start, Debug and a web
// search of the selection. Relabelled in the stored interface language at every opening.
#include "contextmenu.h"
#include "editactions.h"

class EditorTab;
class IdeWindow;

class TextEditMenu : public ContextMenu, public EditActions {
    Q_OBJECT

public:
    // Becomes the editor's only context-menu handler: any editor menu installed before is removed.
    TextEditMenu(EditorTab* editor, IdeWindow* main_window);

    void relabel() override;

    // The two search services; only the path "/search" and the key "q" are fixed.
    static const QString GOOGLE;
    static const QString STACK_OVERFLOW;
    void web_search(const QString& service);

    EditorTab* p = nullptr;
    IdeWindow* ide = nullptr;
    QAction* find = nullptr;
    QAction* start = nullptr;
    QAction* debug = nullptr;
    QMenu* search = nullptr;
    QAction* search_in_g = nullptr;
    QAction* search_in_so = nullptr;

protected:
    QAction* add_item(const QKeySequence& shortcut);
};
