// Deleting the data partitions of the disks a plan starts with.
#include "prepare_int.h"
#include "vexa/partition.h"

int VEXASpaceDiskDataPartitionClean(const SPACE_PARTITION_LIST *pPlan)
{
    if (!pPlan || !pPlan->pDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A disk whose first planned slice comes after the first logical one
    // already carries the slices before it, and the space's data with them.
    if (pPlan->partNo > SPACE_LOGICAL_FIRST_PARTITION) {
        VLIBC_LOG("[Info] Keep the data partitions below %d", pPlan->partNo);
        return 0;
    }
    for (int i = 0; i < pPlan->pDisks->count; ++i) {
        const char *disk = VLIBCSzListGet(pPlan->pDisks, i);
        VLIBC_LOG("[Info] Clean data partition on %s", disk);
        if (VEXAPartitionClean(disk, PARTITION_CLEAN_DATA) != 0) {
            VLIBC_LOG("Failed to clean data partition of %s", disk);
            return -1;
        }
    }
    return 0;
}
