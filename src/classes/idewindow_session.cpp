// Closing, restarting and the last run.
#include "idewindow.h"

#include <QCloseEvent>

void IdeWindow::restart() {}
void IdeWindow::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void IdeWindow::replay_last_run() {}
