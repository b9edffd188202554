// Whether this appliance boots from its USB/dynamic-module boot device.
#include <cstdio>

#include "updt/boot.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// A file that cannot be opened, or does not start with a number, counts as 0. Otherwise the number
// is returned as read, not reduced to 0 or 1.
int VEXAManutilIsUsbBoot(void)
{
    const vlibc::UniqueFile file(std::fopen(SZF_SYS_HAS_DYN_MODULE, "re"));
    if (!file) {
        VLIBC_LOG_FN("failed to open %s", SZF_SYS_HAS_DYN_MODULE);
        return 0;
    }
    int value = 0;
    if (std::fscanf(file.get(), "%d", &value) != 1) {
        VLIBC_LOG("fgets failed for SZF_SYS_HAS_DYN_MODULE");
        return 0;
    }
    return value;
}
