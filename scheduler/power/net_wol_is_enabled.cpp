// Whether a LAN port wakes the appliance on a network packet.
#include <cstdio>
#include <cstring>

#include "power_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int VEXANetWolIsEnabled(const char *szIfName)
{
    if (!szIfName) {
        VLIBC_ERR(VEXA_POWER_ERR_BAD_ARGUMENT);
        return 0;
    }
    // The support key of the platform defaults is checked first: without "yes" there, the port's
    // own setting is not read.
    if (VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_wol", "yes", 0) != 1) {
        return 0;
    }
    char key[32];
    // For "eth0" the key becomes "eth0_wol_options".
    std::snprintf(key, sizeof(key), "%s%s", szIfName, "_wol_options");
    char value[32] = {};
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, key, value, sizeof(value), 0) <= 0) {
        return 0;
    }
    // Only the exact text "d" means off; any other stored value gives 1.
    return std::strcmp(value, "d") != 0 ? 1 : 0;
}
