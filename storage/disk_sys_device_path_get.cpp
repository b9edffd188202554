// The system (root) device of the appliance.
#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/conf.h"

int VEXADiskSysDevicePathGet(char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(0 < cbPath, -1);
    // With RAID the system partitions of all internal disks form md0;
    // without it the first disk's first partition is the system.
    const bool ok = VLIBCConfSupportRaid() ? vexa_storage::FormatInto(szPath, cbPath, "%s", "/dev/md0")
                                           : vexa_storage::FormatInto(szPath, cbPath, "%s/%sa1", "/dev", "sd");
    if (!ok) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
