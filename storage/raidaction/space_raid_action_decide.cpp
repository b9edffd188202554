// The actions that take the new disks' partitions into a multi-array
// space: each partition number joins the array built on it, or forms a new
// one.
#include "raidaction_int.h"

namespace {

using storage::internal::RaidActionNew;
using storage::internal::RaidActionOwner;
using storage::internal::RaidActionTakePartition;

// Plans an entry whose partition number already has an array. Each action takes its partitions out
// of pEntry->pDisks, so a later step sees just what is left. A degraded RAID 5 with 3 new
// partitions gives a REPAIR with one of them, then an ADD with the other two.
int DecideExisting(const RAID_INFO *pRaid, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions)
{
    // A crashed array fails the whole decision, not just this entry, since DecideMultiArray stops
    // at the first error.
    if (pRaid->status == RAID_STATUS_CRASHED) {
        VLIBC_LOG("RAID should not be crashed");
        return -1;
    }
    const int count = pEntry->pDisks ? pEntry->pDisks->count : 0;
    // A degraded array is repaired with the first partition, except a
    // RAID 1 that gets several: it is rebuilt as a larger array anyway.
    if (pRaid->status == RAID_STATUS_DEGRADED && !(pRaid->level == RAID_LEVEL_RAID1 && count > 1)) {
        RaidActionOwner repair(RaidActionNew(SPACE_RAID_ACTION_REPAIR, pRaid->path, pRaid->level, pEntry));
        if (!repair || !RaidActionTakePartition(pEntry, repair.get())) {
            return -1;
        }
        VEXASpaceRaidActionPush(ppActions, repair.release());
        // When the repair used up the last partition there is nothing to add, and going on would
        // fail for a RAID 1, because VEXASpaceRaidActionDecideOne refuses an empty list.
        if (pEntry->pDisks->count == 0) {
            return 0;
        }
    }
    switch (pRaid->level) {
    case RAID_LEVEL_RAID1:
        if (VEXASpaceRaidActionDecideOne(pRaid, pEntry, ppActions) != 0) {
            return -1;
        }
        // The step before takes at most one new partition, and the rest go into an ADD. A healthy
        // two-disk RAID 1 with 2 new partitions gives a RAID1_TO_5 with its old second member,
        // then an ADD with both new ones.
        return pEntry->pDisks->count > 0 ? VEXASpaceRaidActionDecideAdd(pRaid, pEntry, ppActions) : 0;
    case RAID_LEVEL_RAID5:
    case RAID_LEVEL_RAID6:
        return VEXASpaceRaidActionDecideAdd(pRaid, pEntry, ppActions);
    default:
        VLIBC_LOG("KZB RAID should not contains RAID other than RAID 1/5/6");
        return -1;
    }
}

int DecideNew(const SPACE_INFO *pSpace, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions)
{
    int minimal = 0;
    if (pSpace->redundancy == 1) {
        minimal = 2;
    } else if (pSpace->redundancy == 2) {
        minimal = 4;
    } else {
        VLIBC_LOG("redundant disk count (%d) should be 1 or 2", pSpace->redundancy);
        VLIBC_LOG("Failed to get minimal disk for KZB");
        return -1;
    }
    const int count = pEntry->pDisks ? pEntry->pDisks->count : 0;
    // Too few partitions are not an error: with redundancy 2 and 3 partitions the entry stays as
    // it is, no action is made, and the remaining entries are still decided.
    if (count < minimal) {
        return 0;
    }
    // The path is provisional for the apply, whose Create looks up an unused one again just before
    // it makes the array.
    vlibc::OwnedList unused(VLIBCSzListAlloc(128));
    if (!unused || VEXASpacePathUnusedGet(SPACE_UNUSED_MD_PATH, 1, unused.ptr()) != 0 || unused->count < 1) {
        VLIBC_LOG("Failed to get unused RAID Path");
        return -1;
    }
    // Redundancy 2 gets here with at least 4 partitions and keeps RAID 6. Redundancy 1 gives RAID
    // 1 for 2 partitions and RAID 5 from 3 up.
    int level = RAID_LEVEL_RAID6;
    if (pSpace->redundancy == 1) {
        level = count < 3 ? RAID_LEVEL_RAID1 : RAID_LEVEL_RAID5;
    }
    RaidActionOwner action(RaidActionNew(SPACE_RAID_ACTION_CREATE, VLIBCSzListGet(unused.get(), 0), level, pEntry));
    if (!action) {
        return -1;
    }
    while (pEntry->pDisks->count > 0) {
        if (!RaidActionTakePartition(pEntry, action.get())) {
            return -1;
        }
    }
    VEXASpaceRaidActionPush(ppActions, action.release());
    return 0;
}

int DecideMultiArray(int task, const SPACE_INFO *pSpace, SPACE_RAID_PLAN *pPlan, SPACE_RAID_ACTION **ppActions)
{
    if (task != SPACE_TASK_REPAIR && task != SPACE_TASK_EXPAND) {
        VLIBC_LOG("Not support task for sysdef RAID: %d", task);
        return -1;
    }
    for (SPACE_RAID_PLAN *entry = pPlan; entry; entry = entry->pNext) {
        const RAID_LIST_FILTER filter{nullptr, nullptr, &entry->partNo, 0};
        RAID_INFO *pRaid = nullptr;
        const int found = VEXARaidListSearch(pSpace->pRaidList, &filter, &pRaid);
        if (found < 0) {
            VLIBC_LOG("Failed to search partition number in space RAID: part number = %d", entry->partNo);
            return -1;
        }
        const int rc = found == 1 ? DecideExisting(pRaid, entry, ppActions) : DecideNew(pSpace, entry, ppActions);
        if (rc != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

// The actions gather in a local owner and reach *ppActions only on success, so a failure leaves
// the caller's pointer as it was. The plan is not restored: partitions already taken are gone from
// its entries.
int VEXASpaceRaidActionDecide(int task, const SPACE_INFO *pSpace, SPACE_RAID_PLAN *pPlan, SPACE_RAID_ACTION **ppActions)
{
    if (!pSpace || !pPlan || !ppActions) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    RaidActionOwner actions;
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_MULTI_ARRAY:
        if (DecideMultiArray(task, pSpace, pPlan, actions.ptr()) != 0) {
            return -1;
        }
        break;
    case SPACE_DEVICE_ARRAY:
    case SPACE_DEVICE_PARTITION3_VG:
        VLIBC_LOG("Not support customize and Multiple RAID yet");
        return -1;
    case SPACE_DEVICE_DISK:
        VLIBC_LOG("Single Disk Space can not decide RAID action");
        return -1;
    case SPACE_DEVICE_HIGH_ARRAYS:
    case SPACE_DEVICE_MIXED_ARRAYS:
        VLIBC_LOG("Not support old EBox RAID yet");
        return -1;
    default:
        break;
    }
    *ppActions = actions.release();
    return 0;
}
