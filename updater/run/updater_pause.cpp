// The pauses of a normal update, which tests running the stages in-process
// may shorten.
#include <unistd.h>

#include "updt/pause.h"

namespace {

UPDT_PAUSE_HOOK gPauseHook = nullptr;

} // namespace

void UPDTPause(unsigned int uiSeconds)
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

void UPDTPauseHookSet(UPDT_PAUSE_HOOK pfnHook)
{
    gPauseHook = pfnHook;
}
