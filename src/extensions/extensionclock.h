#pragma once
// The bound on how long extension code may hold the window's thread. A watch thread follows the
// extension call in progress; when it overruns, the thread interrupts it with a Python exception
// that the extension's `except Exception` does not catch, and repeats that while the call goes on.
#include "pythonsupport.h"

#include <QString>

namespace tavri::ext {

// How long one call into an extension (its import, `main`, a callback) may last.
constexpr int TIME_LIMIT_MS = 3000;
int time_limit_ms();
// Tests shorten the limit; 0 or less restores the default.
void set_time_limit_ms(int milliseconds);

// Prepares the interruption; called once on the thread that started Python, right after.
void install_interrupt();

// While one lives, extension code runs on the window's thread and is bounded.
class TAVRI_PY_HIDDEN ExtensionCall {
public:
    ExtensionCall();
    ~ExtensionCall();
    ExtensionCall(const ExtensionCall&) = delete;
    ExtensionCall& operator=(const ExtensionCall&) = delete;
};

// While one lives, the program's own code runs on behalf of an extension (opening a file may show
// a dialog that waits for the user): the extension is not charged for it.
class TAVRI_PY_HIDDEN ProgramCall {
public:
    ProgramCall();
    ~ProgramCall();
    ProgramCall(const ProgramCall&) = delete;
    ProgramCall& operator=(const ProgramCall&) = delete;
};

// True when `error` is the interruption of an extension call that overran.
bool is_overrun(const py::error_already_set& error);

}  // namespace tavri::ext
