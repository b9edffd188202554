// The updater's process-wide run state.
#include <cstdio>
#include <cstring>

#include "install/install_int.h"
#include "run_int.h"
#include "updt/updater.h"

namespace updater::internal {

RunState gRun;

void RunStateReset()
{
    // Clears the platform pointer too, so it must be chosen again below.
    std::memset(&gRun, 0, sizeof(gRun));
    std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "%s", "/volume1");
    // The two zeros match the switches just cleared.
    gRun.platform = PlatformSelect(0, 0);
    gRun.stage = UPDT_STAGE_ANALYSIS;
}

} // namespace updater::internal
