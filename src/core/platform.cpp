/*
 * Settles the platform by preprocessor when the program is built, and asks the system for the
 * thread id at run time.
 */
#include "platform.h"

#include <functional>
#include <thread>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_MACOS)
#include <pthread.h>
#endif

namespace tavri {

Platform current_platform()
{
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_LINUX)
    return Platform::Linux;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Other;
#endif
}

quint64 current_thread_id()
{
#if defined(Q_OS_WIN)
    return GetCurrentThreadId();
#elif defined(Q_OS_LINUX)
    // Goes through syscall because older C libraries have no gettid wrapper.
    return static_cast<quint64>(::syscall(SYS_gettid));
#elif defined(Q_OS_MACOS)
    uint64_t id = 0;
    pthread_threadid_np(nullptr, &id);
    return id;
#else
    // A hash of the standard id, not a number the system itself would show.
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
#endif
}

}  // namespace tavri
