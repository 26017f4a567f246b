// Editor tabs and file commands of the main window.
#include "editortab.h"
#include "idewindow.h"
#include "tabwidget.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>

void IdeWindow::sel_tab() {}
void IdeWindow::add_tab(const QString&, int) {}
bool IdeWindow::close_tab(int) { return false; }
void IdeWindow::close_all_tabs() {}
bool IdeWindow::save_file(EditorTab*) { return false; }
void IdeWindow::new_file() {}
void IdeWindow::open_file() {}
void IdeWindow::save_as() {}
void IdeWindow::auto_save(EditorTab*) {}
void IdeWindow::show_find_window() {}
void IdeWindow::dragEnterEvent(QDragEnterEvent* event) { QMainWindow::dragEnterEvent(event); }
void IdeWindow::dropEvent(QDropEvent* event) { QMainWindow::dropEvent(event); }
