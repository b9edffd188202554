// One disk's system partitions, made or put back into the system arrays.
#include "prepare_int.h"
#include "vexa/disk.h"

namespace {

// Puts back the partition of a disk that left the array.
int AddBack(const char *szDisk, int partNo, const char *szArray)
{
    char partition[64];
    if (VEXADiskDevicePartitionPathGet(szDisk, partNo, partition, sizeof(partition)) != 0 ||
        VEXARaidAdd(szArray, partition) != 0) {
        VLIBC_LOG("Failed to add %s into %s", szDisk, szArray);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASpaceDiskSysPartitionJoin(const char *szDisk, const DISK_TOPOLOGY *pTopology, const RAID_SYSTEM *pSystem)
{
    if (!szDisk || !pTopology || !pSystem) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int root = 0;
    int swap = 0;
    if (VEXARaidSystemDiskStatusDetailGet(pSystem, szDisk, &root, &swap) == 1) {
        // The disk's system partitions are in use: only a damaged internal
        // disk is mended, by putting back what left the arrays.
        if (pTopology->bayType != DISK_BAY_INTERNAL) {
            return 0;
        }
        int cls = 0;
        if (VEXARaidSystemDiskStatusGet(pSystem, szDisk, &cls) < 0) {
            VLIBC_LOG("Fail to get system raid status of [%s]", szDisk);
            return -1;
        }
        if (cls != RAID_SYSTEM_DISK_DAMAGED) {
            return 0;
        }
        if (root == RAID_DISK_NOT_MEMBER && AddBack(szDisk, 1, "/dev/md0") != 0) {
            return -1;
        }
        if (swap == RAID_DISK_NOT_MEMBER && VEXADiskIsAssignedToSwap(szDisk) == 1 &&
            AddBack(szDisk, 2, "/dev/md1") != 0) {
            return -1;
        }
        return 0;
    }
    if (VEXASpaceDiskSysPartitionCreate(szDisk) != 0) {
        VLIBC_LOG("Failed to create system partition of disk path '%s', errno=0x%X", szDisk, VLIBCErrorCodeGet());
        return -1;
    }
    VLIBC_LOG("[Info] Create system partition of disk path '%s', diskID.cnr=%d", szDisk, pTopology->unitIndex);
    switch (pTopology->bayType) {
    case DISK_BAY_INTERNAL:
        if (VEXARaidSystemAdd(szDisk) != 0) {
            VLIBC_LOG("Failed to add system partition of %s, errno=0x%X", szDisk, VLIBCErrorCodeGet());
            return -1;
        }
        return 0;
    case DISK_BAY_EUNIT:
        return 0;
    default:
        VLIBC_LOG("Bad disk type: '%s', errno=0x%X", szDisk, VLIBCErrorCodeGet());
        return -1;
    }
}
