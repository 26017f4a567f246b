// Extensions; not built yet.
#include "idewindow.h"

void IdeWindow::start_extensions() {}
void IdeWindow::extension_enable(QListWidgetItem*) {}
