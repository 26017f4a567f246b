// Recent files of the main window.
#include "idewindow.h"

void IdeWindow::update_history_menu()
{
    history_btn->clear();
    history_btn->addAction(delete_history_btn);
}
void IdeWindow::delete_history() {}
