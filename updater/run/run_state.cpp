// The updater's process-wide run state.
#include <cstdio>
#include <cstring>

#include "updt/updater.h"

UPDT_RUN_STATE gUpdtRun;

void UPDTRunStateReset(void)
{
    std::memset(&gUpdtRun, 0, sizeof(gUpdtRun));
    std::snprintf(gUpdtRun.szTargetVolume, sizeof(gUpdtRun.szTargetVolume), "%s", "/volume1");
    gUpdtRun.stage = UPDT_STAGE_ANALYSIS;
}
