// Projects of the main window.
#include "idewindow.h"

void IdeWindow::new_project() {}
void IdeWindow::open_project(const QString&) {}
void IdeWindow::save_project() {}
void IdeWindow::close_project() {}
void IdeWindow::project_settings() {}
