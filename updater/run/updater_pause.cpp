// The pauses of a normal update, which tests running the stages in-process
// may shorten.
#include <unistd.h>

#include "run_int.h"

namespace updater::internal {
namespace {

PauseHook gPauseHook = nullptr;

} // namespace

void Pause(unsigned int uiSeconds)
{
    if (gPauseHook) {
        gPauseHook(uiSeconds);
        return;
    }
    // A signal may end sleep early; the pause is meant whole.
    unsigned int left = uiSeconds;
    while (left > 0) {
        left = sleep(left);
    }
}

void PauseHookSet(PauseHook pfnHook)
{
    gPauseHook = pfnHook;
}

} // namespace updater::internal
