// Git commands of the main window; not built yet, the menu items do nothing.
#include "gitrepo.h"
#include "idewindow.h"

// Decided once when the program starts: libgit2 could be initialised.
bool GIT_INSTALLED = tavri::git_library_init();

void IdeWindow::git_open() {}
void IdeWindow::git_init() {}
void IdeWindow::git_clone() {}
void IdeWindow::git_change_branch() {}
void IdeWindow::git_merge() {}
void IdeWindow::git_commit() {}
void IdeWindow::git_push() {}
