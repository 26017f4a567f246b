#include "extensionclock.h"

#include <pybind11/embed.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tavri::ext {

namespace {

using Clock = std::chrono::steady_clock;

// How often an overrunning call that caught the interruption is interrupted again.
constexpr auto REPEAT = std::chrono::milliseconds(100);

std::atomic<int> limit_ms{TIME_LIMIT_MS};

struct Call {
    std::uint64_t id;
    Clock::time_point started;
    Clock::time_point deadline;
    // False for the program's own code, which is never interrupted.
    bool bounded;
};

// Shared with the watch thread; never destroyed, as the thread outlives static destructors.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    std::uint64_t next_id = 1;
    // The call the watch thread last interrupted.
    std::uint64_t interrupted = 0;
    bool running = false;
};
Watch& watch()
{
    static auto* state = new Watch;
    return *state;
}

PyObject* overrun_type = nullptr;

#if defined(_WIN32)
int interrupt_signal()
{
    return SIGINT;
}
void interrupt_python_thread()
{
    PyErr_SetInterruptEx(SIGINT);
}
#else
pthread_t python_thread;
// A signal nobody else uses; its arrival also ends a blocking call such as time.sleep.
int interrupt_signal()
{
    return SIGRTMAX - 3;
}
void interrupt_python_thread()
{
    pthread_kill(python_thread, interrupt_signal());
}
#endif

// The watch thread: sleeps until the innermost call's deadline, then interrupts it, again and
// again while it goes on.
void watch_calls()
{
    Watch& state = watch();
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (state.calls.empty() || !state.calls.back().bounded) {
            state.changed.wait(lock);
            continue;
        }
        const Call call = state.calls.back();
        if (Clock::now() < call.deadline) {
            state.changed.wait_until(lock, call.deadline);
            continue;
        }
        state.interrupted = call.id;
        interrupt_python_thread();
        state.changed.wait_for(lock, REPEAT);
    }
}

void push(bool bounded)
{
    Watch& state = watch();
    {
        std::lock_guard lock(state.mutex);
        if (!state.running) {
            std::thread(watch_calls).detach();
            state.running = true;
        }
        const Clock::time_point now = Clock::now();
        state.calls.push_back({state.next_id++, now, now + std::chrono::milliseconds(time_limit_ms()), bounded});
    }
    state.changed.notify_one();
}

void pop()
{
    Watch& state = watch();
    {
        std::lock_guard lock(state.mutex);
        if (state.calls.empty())
            return;
        const Call ended = state.calls.back();
        state.calls.pop_back();
        // The program's own time is not the extensions': their clocks stood still meanwhile.
        if (!ended.bounded) {
            const Clock::duration paused = Clock::now() - ended.started;
            for (Call& call : state.calls)
                call.deadline += paused;
        }
    }
    state.changed.notify_one();
}

// Whether the code running now belongs to the call the watch thread interrupted. A signal that
// arrives just after that call ended is dropped rather than raised in code that did no wrong.
bool overrunning()
{
    Watch& state = watch();
    std::lock_guard lock(state.mutex);
    return !state.calls.empty() && state.calls.back().bounded && state.calls.back().id == state.interrupted
        && Clock::now() >= state.calls.back().deadline;
}

}  // namespace

int time_limit_ms()
{
    return limit_ms.load();
}

void set_time_limit_ms(int milliseconds)
{
    limit_ms.store(milliseconds > 0 ? milliseconds : TIME_LIMIT_MS);
}

void install_interrupt()
{
    if (overrun_type)
        return;
    overrun_type = PyErr_NewExceptionWithDoc(
        "tavri.TimeLimitExceeded",
        "Raised in extension code that holds the window longer than the program allows.",
        PyExc_BaseException, nullptr);
    if (!overrun_type)
        throw py::error_already_set();
#if !defined(_WIN32)
    python_thread = pthread_self();
#endif
    // Python runs its signal handlers on this thread, between two steps of the code it runs.
    // The handler goes in through "_signal", the module "signal" wraps: importing "signal" itself
    // imports "enum" and what that needs, as much time as the rest of starting Python.
    py::module_::import("_signal").attr("signal")(interrupt_signal(), py::cpp_function([](py::args) {
        if (!overrunning())
            return;
        const std::string message = "it held the window for more than " + std::to_string(time_limit_ms()) + " ms";
        PyErr_SetString(overrun_type, message.c_str());
        throw py::error_already_set();
    }));
    py::module_::import("tavri").attr("TimeLimitExceeded") = py::handle(overrun_type);
}

ExtensionCall::ExtensionCall()
{
    push(true);
}

ExtensionCall::~ExtensionCall()
{
    pop();
}

ProgramCall::ProgramCall()
{
    push(false);
}

ProgramCall::~ProgramCall()
{
    pop();
}

bool is_overrun(const py::error_already_set& error)
{
    return overrun_type && error.matches(overrun_type);
}

}  // namespace tavri::ext
