// Whether the system uses UBI volumes; asked on every updater run.
#include <cstdio>

#include "conf_int.h"
#include "vlibc/conf.h"

using namespace core::internal;

namespace {
ConfSwitch gSupportUbifsVolume = {false, 0};
}

int VLIBCConfSupportUbifsVolume(void)
{
    if (gSupportUbifsVolume.asked) {
        return gSupportUbifsVolume.answer;
    }
    char command[256];
    std::snprintf(command, sizeof(command), "%s %s %s", kConfKeyReader, vlibc::kPlatformDefaults,
                  "support_ubifs_volume");
    return CachedSwitch(&gSupportUbifsVolume, command, 128, false);
}
