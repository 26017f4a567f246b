/*
 * Turns a right-button release on the tab container into a menu, and its items into signals for
 * the window. mouse_release() keeps the click's position, and the items work out their tab from it
 * only when triggered. Opening the folder is the one item carried out here; the others just emit.
 */
#include "tabbar.h"

#include "labels.h"
#include "editortab.h"
#include "settings.h"
#include "tabwidget.h"
#include "texts.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QTabBar>
#include <QUrl>

namespace {
// The prompt of this menu is titled "Warning" in every interface language.
const QString FIXED_TITLE = QStringLiteral("Warning");
}

TabBarMenu::TabBarMenu(TabWidget* container) : ContextMenu(container), p(container)
{
    close_current = addAction(QString());
    connect(close_current, &QAction::triggered, this, [this] { Q_EMIT close_requested(target_index(), FIXED_TITLE); });
    close_all = addAction(QString());
    connect(close_all, &QAction::triggered, this, [this] { Q_EMIT close_all_requested(FIXED_TITLE); });
    addSeparator();
    new_window = addAction(QString());
    // Unlike the other items for one tab, this has no fallback to the current tab: a click beside
    // the tabs does nothing.
    connect(new_window, &QAction::triggered, this, [this] {
        if (const int index = clicked_index(); index >= 0)
            Q_EMIT new_window_requested(index);
    });
    addSeparator();
    open_in = addAction(QString());
    connect(open_in, &QAction::triggered, this, &TabBarMenu::open_target_folder);
    addSeparator();
    start = addAction(QString());
    connect(start, &QAction::triggered, this, [this] { Q_EMIT start_requested(p->widget(target_index())); });
    debug = addAction(QString());
    connect(debug, &QAction::triggered, this, [this] { Q_EMIT debug_requested(p->widget(target_index())); });
}

void TabBarMenu::relabel()
{
    tavri::label_actions(language(),
                         {{close_current, "close_btn"}, {close_all, "close_all_btn"},
                          {new_window, "new_window_btn"}, {open_in, "open_in_btn"},
                          {start, "start_btn"}, {debug, "debug_btn"}});
}

void TabBarMenu::mouse_release(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton || p->count() == 0)
        return;
    context_menu(event->globalPosition().toPoint());
    // Kept in the container's coordinates, as the event arrived there; clicked_index() converts
    // it.
    selected_pos = event->position().toPoint();
}

int TabBarMenu::clicked_index() const
{
    if (!selected_pos)
        return -1;
    // tabAt() expects the bar's own coordinates and gives -1 where there is no tab.
    return p->tabBar()->tabAt(p->tabBar()->mapFrom(p, *selected_pos));
}

int TabBarMenu::target_index() const
{
    const int index = clicked_index();
    // With tab 2 current, a click on tab 0 gives 0 and a click beside the tabs gives 2.
    return index >= 0 ? index : p->currentIndex();
}

void TabBarMenu::open_target_folder()
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    QWidget* page = p->widget(target_index());
    if (!page)
        return;
    const auto editor = qobject_cast<EditorTab*>(page);
    // An editor has its path as a member; other pages may carry it as a dynamic property. Without
    // that property the string is empty and nothing opens.
    const QString folder = editor ? editor->path : page->property("path").toString();
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}
