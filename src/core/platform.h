#pragma once
// The operating systems the program tells apart, and the few facts it asks of the one it runs on.
#include <QtGlobal>

namespace tavri {

enum class Platform { Windows, Linux, MacOS, Other };

// The platform this build runs on.
Platform current_platform();

// The operating system's id of the calling thread, as a decimal number would show it.
quint64 current_thread_id();

}  // namespace tavri
