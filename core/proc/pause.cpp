// The pauses of every library, and the hook that tests put in their place
// (vlibc/pause.h).
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "vlibc/pause.h"

namespace vlibc {
namespace {

PauseHook gPauseHook = nullptr;

} // namespace

void Pause(std::chrono::microseconds pause)
{
    if (gPauseHook) {
        gPauseHook(pause);
        return;
    }
    // A detached grandchild waits here before it goes on, in a child forked
    // from a process that may have other threads: the wait keeps to the
    // clock and sleep calls, which take no lock and no heap.
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const auto ns = std::chrono::nanoseconds(pause).count() + end.tv_nsec;
    end.tv_sec += static_cast<time_t>(ns / 1000000000);
    end.tv_nsec = static_cast<long>(ns % 1000000000);
    // Whole seconds begin with sleep(), the call in which the update's kill
    // points stop the program; the wait then runs to its end whatever
    // signal came in between.
    if (const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause).count(); seconds > 0) {
        sleep(static_cast<unsigned>(seconds));
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
    }
}

PauseHook PauseHookSet(PauseHook hook)
{
    const PauseHook old = gPauseHook;
    gPauseHook = hook;
    return old;
}

} // namespace vlibc
