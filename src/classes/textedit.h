#pragma once
// The context menu of an editor tab in the tab container: editing, Find, Start, Debug and a web
// search of the selection. Relabelled in the stored interface language at every opening.
#include "contextmenu.h"
#include "editactions.h"

class EditorTab;

class TextEditMenu : public ContextMenu, public EditActions {
    Q_OBJECT

public:
    // Becomes the editor's only context-menu handler: any editor menu installed before is removed.
    explicit TextEditMenu(EditorTab* editor);

    void relabel() override;

    // The two search services; only the path "/search" and the key "q" are fixed.
    static const QString GOOGLE;
    static const QString STACK_OVERFLOW;
    void web_search(const QString& service);

    EditorTab* p = nullptr;
    QAction* find = nullptr;
    QAction* start = nullptr;
    QAction* debug = nullptr;
    QMenu* search = nullptr;
    QAction* search_in_g = nullptr;
    QAction* search_in_so = nullptr;

Q_SIGNALS:
    // Start and Debug of this editor: the window runs it.
    void start_requested(QWidget* editor);
    void debug_requested(QWidget* editor);

protected:
    QAction* add_item(const QKeySequence& shortcut);
};
