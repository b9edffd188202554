// The system (root) device of the appliance.
#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/conf.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace storage::internal {

int SystemDevicePathGet(char *szPath, int cbPath, const char *szRaidDevice, int iPartition)
{
    // With RAID the same partition of every internal disk is a member of one
    // array; without it the first disk alone carries it.
    const bool ok = VLIBCConfSupportRaid() ? vlibc::FormatInto(szPath, cbPath, "%s", szRaidDevice)
                                           : vlibc::FormatInto(szPath, cbPath, "%s/%sa%d", "/dev", "sd", iPartition);
    if (!ok) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

} // namespace storage::internal

int VEXADiskSysDevicePathGet(char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(0 < cbPath, -1);
    return storage::internal::SystemDevicePathGet(szPath, cbPath, "/dev/md0", 1);
}
