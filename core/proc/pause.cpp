// The pauses of every library, and the hook that tests put in their place
// (vlibc/pause.h).
#include <time.h>

#include <cerrno>

#include "vlibc/pause.h"

namespace vlibc {
namespace {

PauseHook gPauseHook = nullptr;

} // namespace

void Pause(std::chrono::milliseconds pause)
{
    if (gPauseHook) {
        gPauseHook(pause);
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    timespec left{static_cast<time_t>(seconds.count()),
                  static_cast<long>(std::chrono::nanoseconds(pause - seconds).count())};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

PauseHook PauseHookSet(PauseHook hook)
{
    const PauseHook old = gPauseHook;
    gPauseHook = hook;
    return old;
}

} // namespace vlibc
