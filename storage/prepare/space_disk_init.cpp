// Preparing new disks for a space: the plan, the system partitions, the
// data partitions, and what was made.
#include "prepare_int.h"

// Runs the steps in a fixed order: plan, system partitions, data partitions, then the results. The
// plan comes first because it changes no disk and also checks the request that the later steps
// read. System partitions come before data partitions, since making them can wipe the disk.
// Changes already made to disks stay if a later step fails.
int VEXASpaceDiskInit(const SPACE_DISK_INIT_REQUEST *pRequest, VLIBC_SZ_LIST **ppPaths, SPACE_PARTITION_LIST **ppPlan)
{
    if (!ppPaths && !ppPlan) {
        VLIBC_LOG("Bad parameters: no disk");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    storage::internal::PartitionListOwner plan;
    int type = 0;
    if (VEXASpaceDiskDataPartitionPlan(pRequest, plan.ptr(), &type) != 0) {
        VLIBC_LOG("Failed to decide data partition layout: %d", type);
        return -1;
    }
    // Whole-disk arrays leave the disks without partitions of their own.
    if (type != SPACE_DATA_PARTITION_NONE && VEXASpaceDiskSysPartitionCreateJoin(pRequest->pDisks) != 0) {
        VLIBC_LOG("failed to init disks for system");
        return -1;
    }
    if (type != SPACE_DATA_PARTITION_NONE &&
        (VEXASpaceDiskDataPartitionClean(plan.get()) != 0 || VEXASpaceDiskDataPartitionCreate(type, plan.get()) != 0)) {
        VLIBC_LOG("Failed to create partition: %d", type);
        return -1;
    }
    if (ppPaths) {
        if (!*ppPaths) {
            *ppPaths = VLIBCSzListAlloc(512);
            if (!*ppPaths) {
                VLIBC_LOG("Failed to allocate list, errno=%X", VLIBCErrorCodeGet());
                return -1;
            }
        }
        // The paths go into the caller's list if there is one, else into the list allocated above.
        if (VEXASpacePartitionDump2List(plan.get(), ppPaths) != 0) {
            VLIBC_LOG("Failed to dump partition element to list");
            return -1;
        }
    }
    // Has to come last, because releasing the plan empties the owner that the steps above read
    // from.
    if (ppPlan) {
        *ppPlan = plan.release();
    }
    return 0;
}
