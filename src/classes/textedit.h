#pragma once
// The context menu of an editor tab in the tab container: editing, Find, Start, Debug and a web
// search of the selection. Relabelled in the stored interface language at every opening.
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <memory>

class EditorTab;
class IdeWindow;

class TextEditMenu : public QMenu {
    Q_OBJECT

public:
    // Becomes the editor's only context-menu handler: any editor menu installed before is removed.
    TextEditMenu(EditorTab* editor, IdeWindow* main_window);

    // Relabels the items and pops up at `global_position`, without blocking.
    void context_menu(const QPoint& global_position);
    // Sets every item's text in the language stored in "Language" now.
    virtual void relabel();

    // The two search services; only the path "/search" and the key "q" are fixed.
    static const QString GOOGLE;
    static const QString STACK_OVERFLOW;
    void web_search(const QString& service);

    EditorTab* p = nullptr;
    IdeWindow* ide = nullptr;
    std::unique_ptr<QSettings> lang_s;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* select_all = nullptr;
    QAction* find = nullptr;
    QAction* start = nullptr;
    QAction* debug = nullptr;
    QMenu* search = nullptr;
    QAction* search_in_g = nullptr;
    QAction* search_in_so = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The interface-language code stored in "Language", read now.
    QString language();
    QAction* add_item(const QKeySequence& shortcut);

private:
    // Compared by address only: the filter still sees events while the editor is being
    // destroyed, when asking it for its viewport is no longer allowed.
    const QObject* viewport_ = nullptr;
};
