// Whether a disk carries a member of an array.
#include "raid_int.h"
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vlibc/conf.h"

namespace {

// Arrays of whole disks are numbered from here on.
constexpr int kFirstWholeDiskArray = 101;

// 1 when the partition's superblock names an array, with its number.
int PartitionMatch(const char *szDisk, int iPartition, int *pN)
{
    char path[128];
    if (VEXADiskDevicePartitionPathGet(szDisk, iPartition, path, sizeof(path)) != 0) {
        return 0;
    }
    return VEXARaidSuperblockMdMatch(path, pN) == 1 ? 1 : 0;
}

} // namespace

int VEXARaidDiskIsUsedByRaid(const char *szDisk, int *pN)
{
    if (!szDisk) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int n = -1;
    if (PartitionMatch(szDisk, 3, &n) == 1 || PartitionMatch(szDisk, 5, &n) == 1) {
        if (pN) {
            *pN = n;
        }
        return 1;
    }
    // A disk without the system partitions may be a member as a whole.
    int version = 0;
    if (VEXAPartitionCheckLayout(szDisk, VLIBCConfSupportRaid(), &version) == 0 &&
        VEXARaidSuperblockMdMatch(szDisk, &n) == 1 && n >= kFirstWholeDiskArray) {
        if (pN) {
            *pN = n;
        }
        return 1;
    }
    return 0;
}
