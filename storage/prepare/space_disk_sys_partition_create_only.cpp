// One disk's system partitions on a model without system arrays.
#include <cstring>

#include "prepare_int.h"
#include "vexa/disk.h"

int VEXASpaceDiskSysPartitionCreateOnly(const char *szDisk, const DISK_TOPOLOGY *pTopology, const RAID_SYSTEM *pSystem)
{
    (void)pTopology;
    (void)pSystem;
    if (!szDisk) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The disk the system runs from keeps its partitions. The system device
    // is a partition of it ("/dev/sda1" of "/dev/sda") or an array on no
    // one disk: the disks are compared, never the texts by a prefix (which
    // "/dev/sda" never has, and which "/dev/sdaa" would share).
    char system[128] = "";
    char systemDisk[128] = "";
    char disk[128] = "";
    if (VEXADiskSysDevicePathGet(system, sizeof(system)) == 0 && system[0] != '\0' &&
        VEXADiskPartitionNumGet(system, systemDisk, sizeof(systemDisk)) >= 0 &&
        VEXADiskPartitionNumGet(szDisk, disk, sizeof(disk)) >= 0 && std::strcmp(disk, systemDisk) == 0) {
        return 0;
    }
    if (VEXASpaceDiskSysPartitionCreate(szDisk) != 0) {
        VLIBC_LOG("Failed to create system partition of disk path '%s', errno=0x%X", szDisk, VLIBCErrorCodeGet());
        return -1;
    }
    return 0;
}
