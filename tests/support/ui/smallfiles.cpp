#include "editortab.h"
#include "tavritest.h"

namespace tavri::test {

void small_files_load_at_once()
{
    // Far beyond what reading a few bytes takes on any machine, short of one that has stopped.
    EditorTab::small_file_wait_ms = 10000;
}

}  // namespace tavri::test
