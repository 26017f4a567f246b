#pragma once
// Start-up measurement. With TAVRI_START_MARK set in the environment, a program that calls
// mark_start_when_idle(window) prints "START_MARK <ms>" once that window is on screen, has been
// painted and the event loop has run dry (whenidle.h), then ends at once. <ms> is the monotonic
// clock, the same in every process, so whoever started the program subtracts its own reading.
// Header only and Qt only: the bare window that start-up is compared with uses it too.
#include "whenidle.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tavri {

// Does nothing unless TAVRI_START_MARK is set.
inline void mark_start_when_idle(QWidget* window)
{
    if (qEnvironmentVariableIsEmpty("TAVRI_START_MARK"))
        return;
    new WhenIdle(window, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("START_MARK %.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        std::fflush(stdout);
        std::_Exit(0);
    });
}

}  // namespace tavri
