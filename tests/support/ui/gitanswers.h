#pragma once
// Answers for the Git commands' own dialogs.
#include "modalscript.h"

namespace tavri::test {

// Lets a Git progress dialog run to its end; `updates`, when given, receives how often it showed
// progress.
ModalScript::Answer wait_for_progress(int* updates = nullptr);

}  // namespace tavri::test
