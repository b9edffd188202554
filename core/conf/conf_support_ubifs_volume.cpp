// Whether the system uses UBI volumes; asked on every updater run.
#include "conf_int.h"
#include "vlibc/conf.h"

using namespace core::internal;

namespace {
ConfSwitch gSupportUbifsVolume = {false, 0};
}

int VLIBCConfSupportUbifsVolume(void)
{
    return CachedSwitch(&gSupportUbifsVolume, "support_ubifs_volume", 128, false);
}
