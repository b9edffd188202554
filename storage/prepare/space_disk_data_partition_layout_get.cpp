// The data partitions a space's arrays are built on, per partition number.
#include "prepare_int.h"
#include "vexa/disk.h"
#include "vexa/partition.h"

// Walks the arrays of a space and gathers their members into one entry per partition number, each
// with a size and the disks that carry it. Arrays on sda5 and sdb5 and on sda6 give entry 5 with
// both disks and entry 6 with sda. The entries collect in a local owner and reach the caller only
// when every array was read, so a failure leaves the caller's list as it was.
int VEXASpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace, SPACE_PARTITION_LIST **ppPlan)
{
    if (!pSpace || !ppPlan) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!pSpace->pRaidList || VEXARaidListCount(pSpace->pRaidList) <= 0) {
        VLIBC_LOG("Space '%s' has no RAID", pSpace->path);
        return -1;
    }
    storage::internal::PartitionListOwner plan;
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        const RAID_INFO *r = node->pInfo;
        if (!r) {
            continue;
        }
        DISK_TOPOLOGY topology{};
        if (!r->pDisks || VEXADiskPathParse(r->pDisks->path, &topology) != 0 || topology.partitionNumber <= 0) {
            VLIBC_LOG("Bad partition number: %d", topology.partitionNumber);
            return -1;
        }
        // The number comes from the first member alone and is used for all members of the array.
        const int partNo = topology.partitionNumber;
        SPACE_PARTITION_LIST *pEntry = nullptr;
        // Arrays on the same partition number share an entry, so look for one made by an earlier
        // array.
        for (SPACE_PARTITION_LIST *e = plan.get(); e; e = e->pNext) {
            if (e->partNo == partNo) {
                pEntry = e;
            }
        }
        for (const RAID_DISK *m = r->pDisks; m; m = m->pNext) {
            char disk[64];
            if (VEXADiskPartitionNumRemove(m->path, disk, sizeof(disk)) != 0) {
                VLIBC_LOG("Failed to get disk path '%s'", m->path);
                return -1;
            }
            const long long size = RCPartitionConfigs(partNo, disk, nullptr, nullptr);
            if (size < 0) {
                VLIBC_LOG("Failed to get partition '%s' size", m->path);
                return -1;
            }
            // The first member read sets the entry's size; for later members the size is only
            // checked for failure.
            if (!pEntry) {
                pEntry = storage::internal::PartitionListAlloc(partNo, static_cast<uint64_t>(size));
                if (!pEntry) {
                    VLIBC_LOG("Failed to alloc space partition, errno=%m");
                    return -1;
                }
                // Pushed before its disks are added, so the owner frees it if a later step fails.
                VEXASpacePartitionListPush(plan.ptr(), pEntry);
            }
            if (VLIBCSzListFind(pEntry->pDisks, disk) < 0 && VLIBCSzListPush(&pEntry->pDisks, disk) < 0) {
                VLIBC_LOG("Failed to alloc space partition, errno=%m");
                return -1;
            }
        }
    }
    if (plan) {
        VEXASpacePartitionListPush(ppPlan, plan.release());
    }
    return 0;
}
