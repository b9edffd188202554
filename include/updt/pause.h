// The pauses of a normal update: before each read-back of the boot images
// and between the polls of the extraction child.
#pragma once

extern "C" {

typedef void (*UPDT_PAUSE_HOOK)(unsigned int uiSeconds);

// Waits uiSeconds seconds.
void UPDTPause(unsigned int uiSeconds);

// For tests that run the stages in the test process: the waits go to pfnHook
// instead (NULL: real waits again). The program itself never sets it.
void UPDTPauseHookSet(UPDT_PAUSE_HOOK pfnHook);

}
