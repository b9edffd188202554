// Whether the system uses UBI volumes; asked on every updater run.
#include <cstdio>

#include "conf_int.h"
#include "vlibc/conf.h"

namespace {
VlibcConfSwitch gSupportUbifsVolume = {false, 0};
}

int VLIBCConfSupportUbifsVolume(void)
{
    if (gSupportUbifsVolume.asked) {
        return gSupportUbifsVolume.answer;
    }
    char command[256];
    std::snprintf(command, sizeof(command), "%s %s %s", kVlibcConfKeyReader, kVlibcConfDefaultsPath,
                  "support_ubifs_volume");
    return VlibcConfCachedSwitch(&gSupportUbifsVolume, command, 128, false);
}
