// Extensions, the update check and the feedback page; not built yet.
#include "idewindow.h"

void IdeWindow::start_extensions() {}
void IdeWindow::extension_enable(QListWidgetItem*) {}
void IdeWindow::check_updates(bool) {}
void IdeWindow::open_feedback_page() {}
