// Slicing the free room of disks into equal logical partitions, so that
// arrays of equal slices can be built across disks of different sizes.
#include <vector>

#include "prepare_int.h"

namespace {

using storage::internal::LogicalSliceSectors;
using storage::internal::PartitionListAlloc;
using storage::internal::PartitionListOwner;

// On failure the entry stays with the plan that owns it; the caller only has to return.
bool AddDisk(SPACE_PARTITION_LIST *pEntry, const char *szDisk)
{
    if (VLIBCSzListPush(&pEntry->pDisks, szDisk) < 0) {
        VLIBC_LOG("failed to allocate for partition list, errno=0x%X", VLIBCErrorCodeGet());
        return false;
    }
    return true;
}

} // namespace

// Cuts the free room in rounds: each round makes one slice as large as the smallest remaining disk
// allows, on every disk still in play, then takes that room off. With redundancy 1 and rooms of
// 100, 100 and 60 units, all above the minimum, the first slice uses 60 on three disks and the
// second 40 on two. The work is done on copies, so the caller's sizes do not change, and its plan
// grows only on success.
int VEXASpaceDiskDataPartitionPlanLogical(const SPACE_LOGICAL_REQUEST *pRequest)
{
    if (!pRequest || !pRequest->ppPlan || pRequest->firstPartNo < 1 || pRequest->cSpaceDisks < 0 ||
        pRequest->cNewDisks < 0 || (pRequest->cSpaceDisks > 0 && !pRequest->pSpaceDisks) ||
        (pRequest->cNewDisks > 0 && !pRequest->pNewDisks)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int total = pRequest->cSpaceDisks + pRequest->cNewDisks;
    // Must hold both inputs in full, since VEXASpaceDiskUnallocCollect does not check the target's
    // capacity.
    std::vector<SPACE_DISK_SIZE> disks(total > 0 ? total : 1);
    int count = VEXASpaceDiskUnallocCollect(disks.data(), 0, pRequest->pSpaceDisks, pRequest->cSpaceDisks);
    // Continues at the index the first call returned, so space disks come before new ones. Disks
    // without room are dropped from both.
    count = VEXASpaceDiskUnallocCollect(disks.data(), count, pRequest->pNewDisks, pRequest->cNewDisks);
    disks.resize(count);
    VLIBC_LOG_DEBUG("space disk=%d, new disk=%d, cTotalDisk=%d", pRequest->cSpaceDisks, pRequest->cNewDisks, count);
    // No room anywhere is not an error: the caller's plan stays untouched.
    if (count == 0) {
        return 0;
    }
    PartitionListOwner plan;
    int partNo = pRequest->firstPartNo;
    // Only one disk has room, however many were passed in. It gets a single slice of all its room,
    // and the redundancy is not looked at.
    if (count == 1) {
        const uint64_t sectors = LogicalSliceSectors(disks[0].unalloc);
        if (sectors == 0) {
            VLIBC_LOG("failed to caculate reserved size %llu", static_cast<unsigned long long>(disks[0].unalloc));
            return -1;
        }
        SPACE_PARTITION_LIST *pEntry = PartitionListAlloc(partNo, sectors);
        if (!pEntry) {
            return -1;
        }
        plan.reset(pEntry);
        if (!AddDisk(pEntry, disks[0].path)) {
            return -1;
        }
    } else {
        // The fewest disks a slice may span. Once fewer have room, slicing ends and what they have
        // left stays unused.
        int perSlice = 0;
        if (pRequest->redundancy == 1) {
            perSlice = 2;
        } else if (pRequest->redundancy == 2) {
            perSlice = 4;
        } else {
            VLIBC_LOG("redundant disk count (%d) should be 1 or 2", pRequest->redundancy);
            VLIBC_LOG("No redundant disk specified");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        // Each round uses up at least the smallest disk, so there are no more rounds than disks.
        for (;;) {
            // A disk with less than a slice's minimum left drops out.
            int left = 0;
            uint64_t smallest = 0;
            for (SPACE_DISK_SIZE &d : disks) {
                if (d.unalloc < SPACE_LOGICAL_MIN_UNALLOC) {
                    d.unalloc = 0;
                    continue;
                }
                ++left;
                if (smallest == 0 || d.unalloc < smallest) {
                    smallest = d.unalloc;
                }
            }
            if (left < perSlice) {
                break;
            }
            const uint64_t sectors = LogicalSliceSectors(smallest);
            if (sectors == 0) {
                VLIBC_LOG("failed to caculate reserved size %llu", static_cast<unsigned long long>(smallest));
                return -1;
            }
            SPACE_PARTITION_LIST *pEntry = PartitionListAlloc(partNo, sectors);
            if (!pEntry) {
                return -1;
            }
            VEXASpacePartitionListPush(plan.ptr(), pEntry);
            for (SPACE_DISK_SIZE &d : disks) {
                // Disks that dropped out were set to 0, so this test passes them over as well.
                if (d.unalloc >= smallest) {
                    VLIBC_LOG_DEBUG("Free disk: %s (unalloc: %llu, smallest: %llu, cUnallocDisk: %d)", d.path,
                                    static_cast<unsigned long long>(d.unalloc),
                                    static_cast<unsigned long long>(smallest), left);
                    if (!AddDisk(pEntry, d.path)) {
                        return -1;
                    }
                    // Takes off the whole room the slice was cut from, not just its sectors,
                    // because rounding and the gap use up the difference.
                    d.unalloc -= smallest;
                }
            }
            VLIBC_LOG_DEBUG("[first] partNo: %d, sectors: %llu", partNo, static_cast<unsigned long long>(sectors));
            ++partNo;
        }
    }
    if (plan) {
        VEXASpacePartitionListPush(pRequest->ppPlan, plan.release());
    }
    return 0;
}
