// The device path of a partition of a disk.
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

// Puts "/dev/" before the name built by VEXADiskDevicePartitionNameGet, so "sda1" becomes
// "/dev/sda1".
int VEXADiskDevicePartitionPathGet(const char *szDisk, int iPartition, char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    char name[128];
    if (VEXADiskDevicePartitionNameGet(szDisk, iPartition, name, sizeof(name)) != 0) {
        // szDisk may still be null here, because its check lies inside the call that has just
        // failed.
        VLIBC_LOG("Failed to get partition name of %s", szDisk ? szDisk : "(null)");
        return -1;
    }
    if (!vlibc::FormatInto(szPath, cbPath, "/dev/%s", name)) {
        VLIBC_LOG("Failed to get partition name of %s", szDisk);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
