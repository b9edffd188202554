// A disk wiped and given the system partitions 1 and 2.
#include "prepare_int.h"
#include "vexa/partition.h"

// Deletes every partition before making the system ones, so callers must first rule out that the
// disk is in use. If the create fails, the disk stays wiped.
int VEXASpaceDiskSysPartitionCreate(const char *szDisk)
{
    if (!szDisk) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXAPartitionClean(szDisk, PARTITION_CLEAN_ALL) != 0) {
        VLIBC_LOG("Failed to clean all partition of %s, errno=0x%X", szDisk, VLIBCErrorCodeGet());
        return -1;
    }
    if (VEXAPartitionCreate(szDisk, PARTITION_CREATE_SYSTEM, nullptr) != 0) {
        VLIBC_LOG("Failed to create system partition of %s, errno=0x%X", szDisk, VLIBCErrorCodeGet());
        return -1;
    }
    return 0;
}
