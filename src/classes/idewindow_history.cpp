// Recent files of the main window.
#include "functions.h"
#include "paths.h"
#include "idewindow.h"

void IdeWindow::record_opening(const QString& path)
{
    // One key per path; the new key is the number of keys left.
    for (const QString& key : history->childKeys())
        if (history->value(key).toString() == path)
            history->remove(key);
    history->setValue(QString::number(history->childKeys().size()), path);

    QString error;
    tavri::load_history(path, false, false, &error);
    if (!error.isEmpty())
        show_status(error);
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
