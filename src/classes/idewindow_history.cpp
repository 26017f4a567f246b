// Recent files of the main window.
#include "functions.h"
#include "paths.h"
#include "idewindow.h"
#include "tabwidget.h"

void IdeWindow::record_opening(const QString& path)
{
    // While many tabs come in at once, the group (which the settings store writes out whole after
    // every change) and the submenu are brought up to date once, when the tab container lays out.
    if (editor_tabs->layout_deferred())
        pending_history_.append(path);
    else
        history_group_->record(path);

    QString error;
    tavri::load_history(path, false, false, &error);
    if (!error.isEmpty())
        show_status(error);
    if (!editor_tabs->layout_deferred())
        update_history_menu();
}

void IdeWindow::record_pending_openings()
{
    if (pending_history_.isEmpty())
        return;
    for (const QString& path : std::exchange(pending_history_, {}))
        history_group_->record(path);
    update_history_menu();
}

void IdeWindow::update_history_menu()
{
    // An entry may be rebuilding the menu from its own trigger, so old items go later.
    for (QAction* item : controls_.history_btn->actions()) {
        controls_.history_btn->removeAction(item);
        if (item->parent() == controls_.history_btn)
            item->deleteLater();
    }
    QString error;
    const QStringList recent = tavri::load_history(QString(), true, false, &error);
    if (!error.isEmpty() && controls_.exit_code)
        show_status(error);
    for (const QString& path : recent) {
        QAction* item = controls_.history_btn->addAction(tavri::as_label(tavri::file_name_of(path)));
        item->setToolTip(path);
    }
    controls_.history_btn->addSeparator();
    controls_.history_btn->addAction(controls_.delete_history_btn);
}

void IdeWindow::delete_history()
{
    QString error;
    tavri::load_history(QString(), false, true, &error);
    if (!error.isEmpty())
        show_status(error);
    update_history_menu();
}
