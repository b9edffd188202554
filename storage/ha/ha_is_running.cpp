// Whether this appliance runs as a node of an HA pair.
#include "ha_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

int VEXAHAIsRunning(void)
{
    using namespace storage::internal;
    if (VLIBCFileIsRegFile(kHaRunningMarker)) {
        return 1;
    }
    if (VLIBCFileIsRegFile(kHaNotRunningMarker)) {
        return 0;
    }
    // "No" is remembered, so that the settings are not read at every call;
    // "yes" from the settings is asked again, since HA may be switched off.
    if (VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_ha", "yes", 0) != 1) {
        VLIBCFileTouch(kHaNotRunningMarker);
        return 0;
    }
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "runha", "yes", 0) == 1) {
        return 1;
    }
    VLIBCFileTouch(kHaNotRunningMarker);
    return 0;
}
