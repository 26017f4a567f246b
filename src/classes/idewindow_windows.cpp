// Detached editor windows and presentation mode.
#include "idewindow.h"

void IdeWindow::new_window(int) {}
void IdeWindow::presentation_mode() {}
void IdeWindow::close_window(QWidget*) {}
void IdeWindow::close_window_mode(QWidget*) {}
