// The data partitions that new disks of a space get: one partition 3, the
// whole disk, or logical slices, for an existing space first its own
// partitions repeated on the new disks.
#include <cstdlib>
#include <vector>

#include "prepare_int.h"
#include "vexa/partition.h"
#include "vexa/sblock.h"

namespace {

using storage::internal::PartitionListAlloc;
using storage::internal::PartitionListOwner;
using SizesOwner = vlibc::UniqueMalloc<SPACE_DISK_SIZE>;

// The raw pointer starts out null because VEXASpaceDiskSizeEnum refuses one that is already set.
// Returns the number of disks, or a negative value on failure, when the owner ends up empty.
int SizesOf(const VLIBC_SZ_LIST *pDisks, int layout, SizesOwner *pSizes)
{
    SPACE_DISK_SIZE *pRaw = nullptr;
    const int count = VEXASpaceDiskSizeEnum(pDisks, layout, &pRaw);
    pSizes->reset(pRaw);
    return count;
}

// Plans one partition number for all disks. With 960 and 640 free sectors, RAID 0 or linear gives
// two entries of 960 and 640, one disk each; other levels give one entry of 640 that lists both
// disks.
int PlanSingleOrWhole(const SPACE_DISK_INIT_REQUEST *pRequest, int type, int layout, PartitionListOwner *pPlan)
{
    if (pRequest->raidLevel == 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int partNo = type == SPACE_DATA_PARTITION_SINGLE ? 3 : SPACE_PARTITION_WHOLE_DISK;
    SizesOwner sizes;
    const int count = SizesOf(pRequest->pDisks, layout, &sizes);
    if (count < 0) {
        VLIBC_LOG("Failed to enum disk size");
        return -1;
    }
    // Arrays without redundancy use all of every disk; the others only as
    // much as the smallest disk has.
    if (pRequest->raidLevel == RAID_LEVEL_RAID0 || pRequest->raidLevel == RAID_LEVEL_LINEAR) {
        for (int i = 0; i < count; ++i) {
            SPACE_PARTITION_LIST *pEntry = PartitionListAlloc(partNo, sizes.get()[i].unalloc);
            if (!pEntry) {
                return -1;
            }
            // The plan owns the entry before the disk name is added, so the early return below
            // does not leak it.
            VEXASpacePartitionListPush(pPlan->ptr(), pEntry);
            if (VLIBCSzListPush(&pEntry->pDisks, sizes.get()[i].path) < 0) {
                return -1;
            }
        }
        return 0;
    }
    const uint64_t smallest = VEXASpaceDiskSmallestUnallocGet(sizes.get(), count, SPACE_SMALLEST_UNALLOC);
    // Disks without room are left out of the minimum, so 0 means that no disk has any room at all.
    if (smallest == 0) {
        VLIBC_LOG("failed to get smallest size of disks");
        return -1;
    }
    SPACE_PARTITION_LIST *pEntry = PartitionListAlloc(partNo, smallest);
    if (!pEntry) {
        return -1;
    }
    pPlan->reset(pEntry);
    for (int i = 0; i < count; ++i) {
        if (VLIBCSzListPush(&pEntry->pDisks, sizes.get()[i].path) < 0) {
            return -1;
        }
    }
    return 0;
}

// The result sets how many disks a logical slice must span in
// VEXASpaceDiskDataPartitionPlanLogical: 2 asks for at least four disks, 1 for at least two. Every
// level other than RAID 6 counts as 1.
int RedundancyOfLevel(int level)
{
    return level == RAID_LEVEL_RAID6 ? 2 : 1;
}

// Slices the free room of new disks alone: the request names no space disks, and numbering starts
// at the first logical partition. When no disk has room the call succeeds with an empty plan,
// which VEXASpaceDiskDataPartitionPlan then turns into a failure.
int PlanLogicalNew(const SPACE_DISK_INIT_REQUEST *pRequest, int layout, PartitionListOwner *pPlan)
{
    SizesOwner sizes;
    const int count = SizesOf(pRequest->pDisks, layout, &sizes);
    if (count < 0) {
        VLIBC_LOG("Failed to enum disk size: %d", count);
        return -1;
    }
    SPACE_PARTITION_LIST *pRaw = nullptr;
    const SPACE_LOGICAL_REQUEST logical{
        SPACE_LOGICAL_FIRST_PARTITION, RedundancyOfLevel(pRequest->raidLevel), 0, count, nullptr, sizes.get(), &pRaw};
    const int rc = VEXASpaceDiskDataPartitionPlanLogical(&logical);
    pPlan->reset(pRaw);
    if (rc != 0) {
        VLIBC_LOG("Failed to decide logical partition from free space, disk count=%d", count);
        return -1;
    }
    return 0;
}

// An existing space: its partitions first, on every new disk with room for
// them, then the room left on all disks sliced from the next number on.
int PlanLogicalExisting(const SPACE_DISK_INIT_REQUEST *pRequest, int layout, PartitionListOwner *pPlan)
{
    const SPACE_INFO *pSpace = pRequest->pSpace;
    PartitionListOwner own;
    // The space's own partitions serve as the pattern for the new disks: their numbers and sizes
    // are copied below.
    if (VEXASpaceDiskDataPartitionLayoutGet(pSpace, own.ptr()) != 0) {
        VLIBC_LOG("Failed to get partition layout of '%s'", pSpace->path);
        return -1;
    }
    vlibc::OwnedList spaceDisks(VLIBCSzListAlloc(512));
    if (!spaceDisks || VEXASpaceDiskEnum(pSpace, spaceDisks.ptr()) < 0) {
        VLIBC_LOG("Failed to get partition layout of '%s'", pSpace->path);
        return -1;
    }
    SizesOwner spaceSizes;
    SizesOwner newSizes;
    // These sizes leave out only the system reserve and the unaligned tail. The slices already on
    // the space's disks are still counted as free here and are taken off in the loop below.
    const int cSpace = SizesOf(spaceDisks.get(), layout, &spaceSizes);
    const int cNew = SizesOf(pRequest->pDisks, layout, &newSizes);
    if (cSpace < 0 || cNew < 0) {
        VLIBC_LOG("Failed to enum disk size: %d", cSpace < 0 ? cSpace : cNew);
        return -1;
    }
    // Keeps the highest number seen, so the new slices start after it whatever the order of the
    // entries.
    int lastPartNo = 0;
    for (const SPACE_PARTITION_LIST *e = own.get(); e; e = e->pNext) {
        VLIBC_LOG_DEBUG("PartNo: %d, PartSize: %llu", e->partNo, static_cast<unsigned long long>(e->sectors));
        lastPartNo = e->partNo > lastPartNo ? e->partNo : lastPartNo;
        // Each slice takes its size and the gap before it.
        const uint64_t taken = e->sectors + SPACE_RESERVED_GAP_SECTORS;
        for (int i = 0; i < cSpace; ++i) {
            SPACE_DISK_SIZE &d = spaceSizes.get()[i];
            if (VLIBCSzListFind(e->pDisks, d.path) >= 0) {
                // Stops at 0 because the values are unsigned: 100 sectors less 160 taken would
                // otherwise wrap to a huge free size.
                d.unalloc = d.unalloc > taken ? d.unalloc - taken : 0;
            }
        }
        SPACE_PARTITION_LIST *pEntry = nullptr;
        for (int i = 0; i < cNew; ++i) {
            SPACE_DISK_SIZE &d = newSizes.get()[i];
            VLIBC_LOG_DEBUG("disk path: %s, disk size: %llu", d.path, static_cast<unsigned long long>(d.unalloc));
            // A disk too small for this partition keeps its room and may still take a smaller one
            // from a later entry. The check also keeps the subtraction below from wrapping.
            if (d.unalloc < taken) {
                continue;
            }
            // The entry is made only once a disk fits, so no entry without disks gets into the
            // plan.
            if (!pEntry) {
                pEntry = PartitionListAlloc(e->partNo, e->sectors);
                if (!pEntry) {
                    return -1;
                }
                VEXASpacePartitionListPush(pPlan->ptr(), pEntry);
            }
            if (VLIBCSzListPush(&pEntry->pDisks, d.path) < 0) {
                return -1;
            }
            d.unalloc -= taken;
        }
    }
    VLIBC_LOG_DEBUG("startPartNo: %d", lastPartNo + 1);
    SPACE_PARTITION_LIST *pRaw = nullptr;
    // Both size arrays now hold what is left after the existing and the repeated partitions. The
    // redundancy is the space's own, not derived from the requested level; with two or more disks
    // still having room, a value other than 1 or 2 fails.
    const SPACE_LOGICAL_REQUEST logical{lastPartNo + 1,   pSpace->redundancy, cSpace, cNew,
                                        spaceSizes.get(), newSizes.get(),     &pRaw};
    const int rc = VEXASpaceDiskDataPartitionPlanLogical(&logical);
    PartitionListOwner more(pRaw);
    if (rc != 0) {
        VLIBC_LOG("Failed to decide logical partition from unallocated space, disk count=%d", cSpace + cNew);
        return -1;
    }
    // No further slices is a valid result here, when the room is used up or too few disks have
    // some left. The repeated partitions then make up the whole plan.
    if (more) {
        VEXASpacePartitionListPush(pPlan->ptr(), more.release());
    }
    return 0;
}

} // namespace

// Chooses the planner by partition type and hands over its result. Both outputs are written only
// on success, and the caller then owns the plan.
int VEXASpaceDiskDataPartitionPlan(const SPACE_DISK_INIT_REQUEST *pRequest, SPACE_PARTITION_LIST **ppPlan, int *pType)
{
    if (!pRequest || !pRequest->pDisks || !ppPlan || !pType) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int type = VEXASpaceDiskDataPartitionTypeGet(pRequest->deviceType, pRequest->firstArrayNumber);
    int layout = 0;
    // The reserve is that of the system partitions the disks are given,
    // which follow the system's own layout: new disks carry none yet.
    if (VEXAPartitionLayoutGet(&layout) != 0) {
        VLIBC_LOG("Failed to get layout partition, errno=0x%X", VLIBCErrorCodeGet());
        return -1;
    }
    PartitionListOwner plan;
    // Starts as a failure so that an unsupported type, including the -1 of a failed type lookup,
    // ends in the error return below.
    int rc = -1;
    switch (type) {
    case SPACE_DATA_PARTITION_SINGLE:
    case SPACE_DATA_PARTITION_NONE:
        rc = PlanSingleOrWhole(pRequest, type, layout, &plan);
        break;
    case SPACE_DATA_PARTITION_LOGICAL:
        // A space that has no arrays yet offers no partitions to repeat, so its disks are planned
        // like those of a new space.
        rc = pRequest->pSpace && pRequest->pSpace->pRaidList ? PlanLogicalExisting(pRequest, layout, &plan)
                                                             : PlanLogicalNew(pRequest, layout, &plan);
        break;
    default:
        VLIBC_LOG("unsupported partition type: %d", type);
        break;
    }
    // A planner may succeed without making an entry, for example for an empty disk list. That is
    // an error here, so a caller that gets 0 has at least one entry.
    if (rc == 0 && !plan) {
        VLIBC_LOG("null partlist");
        rc = -1;
    }
    if (rc != 0) {
        VLIBC_LOG("failed to decide partition layout: %d", type);
        return -1;
    }
    *ppPlan = plan.release();
    *pType = type;
    return 0;
}
