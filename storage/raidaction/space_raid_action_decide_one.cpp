// A RAID 1 that gets new partitions: a one-disk RAID 1 becomes a mirror
// when one partition comes, else it and a two-disk RAID 1 become RAID 5.
#include "raidaction_int.h"

int VEXASpaceRaidActionDecideOne(const RAID_INFO *pRaid, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions)
{
    const int count = pEntry && pEntry->pDisks ? pEntry->pDisks->count : 0;
    if (!pRaid || !ppActions || pRaid->level != RAID_LEVEL_RAID1 || count < 1) {
        VLIBC_LOG("Bad parameters: level:%d, number of disk: %d", pRaid ? pRaid->level : 0, count);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    using storage::internal::RaidActionNew;
    using storage::internal::RaidActionTakePartition;
    storage::internal::RaidActionOwner action;
    if (pRaid->raidDisks == 1) {
        action.reset(RaidActionNew(count == 1 ? SPACE_RAID_ACTION_MIRROR : SPACE_RAID_ACTION_RAID1_TO_5, pRaid->path,
                                   pRaid->level, pEntry));
        if (!action || !RaidActionTakePartition(pEntry, action.get())) {
            return -1;
        }
    } else if (pRaid->raidDisks == 2) {
        // A mirror already has its second partition: the migration takes it,
        // unless the array misses it, when the first new one stands in.
        action.reset(RaidActionNew(SPACE_RAID_ACTION_RAID1_TO_5, pRaid->path, pRaid->level, pEntry));
        if (!action) {
            return -1;
        }
        const RAID_DISK *second = pRaid->pDisks ? pRaid->pDisks->pNext : nullptr;
        if (second) {
            if (VLIBCSzListPush(&action->pParts, second->path) < 0) {
                VLIBC_LOG("Failed to alloc partition of RAID action");
                return -1;
            }
        } else if (pRaid->status == RAID_STATUS_DEGRADED) {
            if (!RaidActionTakePartition(pEntry, action.get())) {
                return -1;
            }
        } else {
            VLIBC_LOG("illegal designed disk count: %d , only 1 disk has been seen", pRaid->raidDisks);
            return -1;
        }
    } else {
        VLIBC_LOG("illegal designed disk count: %d ", pRaid->raidDisks);
        return -1;
    }
    VEXASpaceRaidActionPush(ppActions, action.release());
    return 0;
}
