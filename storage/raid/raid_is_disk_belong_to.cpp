// Whether a disk's partition carries a given array's superblock.
#include <cstring>

#include "raid_int.h"
#include "vexa/disk.h"

// Compares the UUID in the superblock on a disk's partition with that of the running array and
// returns 1 when they match. Each failure on the way also gives 0, so 0 does not prove that the
// disk is foreign. The array's UUID is read afresh and stored in pInfo, which changes the caller's
// record.
int VEXARaidIsDiskBelongTo(RAID_INFO *pInfo, int partition, const char *szDisk)
{
    if (!pInfo || !szDisk) {
        VLIBC_LOG("Bad parameters");
        return 0;
    }
    if (partition < 1) {
        // The partition the array's members use.
        const char *first = pInfo->pDisks ? pInfo->pDisks->path : "";
        DISK_TOPOLOGY topology{};
        if (VEXADiskPathParse(first, &topology) != 0) {
            VLIBC_LOG("Bad disk path [%s]", first);
            return 0;
        }
        partition = topology.partitionNumber;
    }
    if (VEXARaidUuidGet(pInfo->path, pInfo->uuid, sizeof(pInfo->uuid)) != 1) {
        VLIBC_LOG("Failed to get RAID uuid [%s]", pInfo->path);
        return 0;
    }
    char device[32];
    // A number still below 1 means the members are whole disks, so the disk path itself is read.
    if (partition >= 1) {
        if (VEXADiskDevicePartitionPathGet(szDisk, partition, device, sizeof(device)) != 0) {
            return 0;
        }
    } else if (!vlibc::FormatInto(device, sizeof(device), "%s", szDisk)) {
        return 0;
    }
    RAID_SUPERBLOCK superblock{};
    if (VEXARaidSuperblockGet(device, &superblock) != 1) {
        return 0;
    }
    return std::strcmp(superblock.uuid, pInfo->uuid) == 0 ? 1 : 0;
}
