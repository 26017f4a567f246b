// Running programs, the terminal and the system monitor.
#include "idewindow.h"

void IdeWindow::start_terminal() {}
void IdeWindow::start_program(QWidget*) {}
void IdeWindow::debug_program(QWidget*) {}
void IdeWindow::program(const QString&) {}
void IdeWindow::show_monitor() {}
void IdeWindow::wait_for_program_runs() {}
