#pragma once
// Decided once when the program starts: libgit2 could be initialised. Git's commands and marks
// are offered only then.
extern bool GIT_INSTALLED;
