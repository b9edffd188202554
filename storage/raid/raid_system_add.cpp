// Adding a disk's system partitions to the root and swap arrays.
#include "raid_int.h"
#include "vexa/disk.h"

int VEXARaidSystemAdd(const char *szDisk)
{
    if (!szDisk) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char partition[128];
    if (VEXADiskDevicePartitionPathGet(szDisk, 1, partition, sizeof(partition)) != 0 ||
        VEXARaidAdd("/dev/md0", partition) != 0) {
        VLIBC_LOG("Failed to add %s into /dev/md0", partition);
        return -1;
    }
    // Only a disk that carries swap (or when no list says which) joins the
    // swap array.
    const int swap = VEXADiskIsAssignedToSwap(szDisk);
    if (swap != 1 && swap != 2) {
        return 0;
    }
    if (VEXADiskDevicePartitionPathGet(szDisk, 2, partition, sizeof(partition)) != 0 ||
        VEXARaidAdd("/dev/md1", partition) != 0) {
        VLIBC_LOG("Failed to add %s into /dev/md1", partition);
        return -1;
    }
    return 0;
}
