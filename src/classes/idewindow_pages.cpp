// The pages of the tab container: the window's title and labels for the current page, and
// closing pages with the Save / Not save / Cancel question.
#include "editortab.h"
#include "filetree.h"
#include "idewindow.h"
#include "paths.h"
#include "tabwidget.h"
#include "texts.h"
#include "warning.h"

#include <QItemSelectionModel>
#include <QSet>

// Keeps the window title, caret and selection labels and Edit menu in step with the current page,
// marks that page's file in the tree, and closes pages. Tree marks go in at once, or wait in
// pending_tree_marks_ while the container defers its layout. Closing one page or all of them runs
// through close_page, which has settle_unsaved ask about changed text and leaves the page open
// when that returns false.
void IdeWindow::sel_tab()
{
    const bool project = project_.is_open();
    const QString project_name = project_.name();
    if (editor_tabs->count() == 0) {
        setWindowTitle((project ? project_name + QStringLiteral(" - ") : QString()) + QStringLiteral("Tavri"));
        controls_.position_code->setText(QString());
        controls_.selection_code->setText(QString());
        controls_.edit_menu->setEnabled(false);
        return;
    }
    QWidget* page = editor_tabs->currentWidget();
    // With project "Demo" and page "a.py" this gives "a.py - Demo - Tavri"; without a project,
    // "a.py - Tavri".
    setWindowTitle(page->windowTitle() + (project ? QStringLiteral(" - ") + project_name : QString())
                   + QStringLiteral(" - Tavri"));
    if (auto editor = qobject_cast<EditorTab*>(page)) {
        select_in_tree({editor->file, true});
        controls_.position_code->setText(QStringLiteral("0:0"));
        controls_.selection_code->setText(QString());
        controls_.edit_menu->setEnabled(true);
    } else {
        select_in_tree({page->property("path").toString(), false});
        controls_.position_code->setText(QString());
        controls_.selection_code->setText(QString());
        controls_.edit_menu->setEnabled(false);
    }
}

void IdeWindow::select_in_tree(const TreeMark& mark)
{
    // Each selection compares the tree's whole selection and finds its row again, so while many
    // tabs come in at once the marks wait for the container's one layout and go in together.
    if (editor_tabs->layout_deferred())
        pending_tree_marks_.append(mark);
    else
        select_in_tree_now({mark});
}

// Marks that share folders expand each folder once: for two files in /a/b, the second finds /a and
// /a/b already in the set. Paths the model doesn't know are skipped. Select without Clear adds to
// the rows already selected.
void IdeWindow::select_in_tree_now(const QList<TreeMark>& marks)
{
    QSet<QString> expanded;
    QItemSelection selection;
    for (const TreeMark& mark : marks) {
        if (mark.expand)
            for (const QString& path : tavri::path_and_ancestors(mark.path))
                if (!expanded.contains(path))
                    if (const QModelIndex item = file_tree_->files->index(path); item.isValid()) {
                        expanded.insert(path);
                        file_tree_->expand(item);
                    }
        if (const QModelIndex item = file_tree_->files->index(mark.path); item.isValid())
            selection.select(item, item);
    }
    if (!selection.isEmpty() && file_tree_->selectionModel())
        file_tree_->selectionModel()->select(selection, QItemSelectionModel::Select);
}

bool IdeWindow::close_tab(int index)
{
    return close_page(index, tavri::tr_key("warning_text"));
}

// True means the caller may go on; Cancel or any failed save gives false.
bool IdeWindow::settle_unsaved(const QList<EditorTab*>& unsaved, const QString& title)
{
    switch (WarningMessageBox::ask_to_save(this, title)) {
    case WarningMessageBox::SaveAnswer::Save: {
        bool all_saved = true;
        // save() stands before &&, so every tab is tried even after one fails: true, false, true
        // still runs three saves and returns false.
        for (EditorTab* tab : unsaved)
            all_saved = tab->save() && all_saved;
        return all_saved;
    }
    case WarningMessageBox::SaveAnswer::Discard:
        for (EditorTab* tab : unsaved)
            tab->drop_pending_save();
        return true;
    case WarningMessageBox::SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool IdeWindow::close_page(int index, const QString& title)
{
    QWidget* page = editor_tabs->widget(index);
    if (!page)
        return false;
    if (auto editor = qobject_cast<EditorTab*>(page)) {
        if (editor->is_unsaved() && !settle_unsaved({editor}, title))
            return false;
        if (!editor->finish_pending_save())
            return false;
        // Saved or given up by the user: no copy of the text is kept.
        editor->forget_recovery();
    }
    page->deleteLater();
    // The index is looked up again because tabs may have moved while the question was open.
    // deleteLater leaves the page valid until control returns to the event loop.
    editor_tabs->removeTab(editor_tabs->indexOf(page));
    return true;
}

void IdeWindow::close_all_tabs()
{
    close_all_pages(tavri::tr_key("warning_text"));
}

void IdeWindow::close_all_pages(const QString& title)
{
    // Pages are remembered by guarded pointer, since each removal shifts the indexes and a page
    // may be destroyed during a question. A refused page stays open and the loop goes on to the
    // next.
    QList<QPointer<QWidget>> pages;
    for (int i = 0; i < editor_tabs->count(); ++i)
        pages.append(editor_tabs->widget(i));
    for (const QPointer<QWidget>& page : pages)
        if (page && editor_tabs->indexOf(page) >= 0)
            close_page(editor_tabs->indexOf(page), title);
}
