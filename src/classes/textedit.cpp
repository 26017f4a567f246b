/*
 * Builds the context menu of an editor and makes it the only one that answers there. The
 * constructor first detaches menus installed earlier, then adds the items and serves both the
 * editor and its viewport. Find and the web search are carried out here, while Start and Debug are
 * only signalled with the editor. Texts come from relabel(), so the items made here have none
 * before it runs.
 */
#include "textedit.h"

#include "labels.h"
#include "editortab.h"
#include "findwindow.h"
#include "functions.h"
#include "texts.h"

#include <QDesktopServices>

const QString TextEditMenu::GOOGLE = QStringLiteral("https://www.google.com");
const QString TextEditMenu::STACK_OVERFLOW = QStringLiteral("https://stackoverflow.com");

TextEditMenu::TextEditMenu(EditorTab* editor) : ContextMenu(editor), p(editor)
{
    for (TextEditMenu* earlier : editor->findChildren<TextEditMenu*>(Qt::FindDirectChildrenOnly)) {
        if (earlier == this)
            continue;
        // The filters go at once because the deletion below is deferred; until then the old menu
        // would still answer events beside the new one.
        editor->removeEventFilter(earlier);
        editor->viewport()->removeEventFilter(earlier);
        // Its own item may be running this very change, so it goes once control is back.
        earlier->deleteLater();
    }
    add_edit_actions(this, [this](QKeySequence::StandardKey shortcut) { return add_item(shortcut); }, p);
    addSeparator();
    find = add_item(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        // The window lives on the stack: exec() blocks until it is closed, and then it is gone.
        FindWindow window(p);
        window.exec();
    });
    addSeparator();
    start = add_item(QKeySequence(QStringLiteral("F5")));
    connect(start, &QAction::triggered, this, [this] { Q_EMIT start_requested(p); });
    debug = add_item(QKeySequence(QStringLiteral("Shift+F5")));
    connect(debug, &QAction::triggered, this, [this] { Q_EMIT debug_requested(p); });
    addSeparator();
    search = addMenu(QString());
    search_in_g = search->addAction(QString());
    connect(search_in_g, &QAction::triggered, this, [this] { web_search(GOOGLE); });
    search_in_so = search->addAction(QString());
    connect(search_in_so, &QAction::triggered, this, [this] { web_search(STACK_OVERFLOW); });

    // Context-menu events of a scroll area arrive at its viewport, keyboard ones at the editor.
    serve(editor);
    serve(editor->viewport());
}

QAction* TextEditMenu::add_item(const QKeySequence& shortcut)
{
    return tavri::add_menu_item(this, shortcut);
}

void TextEditMenu::relabel()
{
    const QString code = language();
    label_edit_actions(code);
    tavri::label_actions(code, {{find, "find_btn"}, {start, "start_btn"}, {debug, "debug_btn"},
                                {search_in_g, "search_in_g"}, {search_in_so, "search_in_so"}});
    // The submenu is a QMenu, not an action, so its title is set apart from the labels above.
    search->setTitle(tavri::text("search", code));
}

void TextEditMenu::web_search(const QString& service)
{
    // Qt puts U+2029 in place of line breaks in selectedText(); without a selection the text is
    // empty.
    QDesktopServices::openUrl(tavri::search_url(service, p->textCursor().selectedText()));
}
