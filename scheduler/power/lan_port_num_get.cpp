// The LAN ports of the model.
#include <cstdlib>

#include "power_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"

int VEXALanPortNumGet(void)
{
    // The kernel's count of internal ports, where it gives one.
    vlibc::UniqueFile kernel(std::fopen("/proc/sys/kernel/vexa_internal_netif_num", "re"));
    int count = 0;
    if (kernel && std::fscanf(kernel.get(), "%d", &count) == 1 && count > 0) {
        return count;
    }
    char value[16] = {};
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "maxlanport", value, sizeof(value), 0) <= 0) {
        return 1;
    }
    return std::atoi(value);
}
