// Every new partition of a plan entry added to its array.
#include "raidaction_int.h"

// Puts all partitions the entry still holds into a single ADD action, which leaves pEntry->pDisks
// empty.
int VEXASpaceRaidActionDecideAdd(const RAID_INFO *pRaid, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions)
{
    if (!pRaid || !pEntry || !ppActions) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // No partitions means success without an action, so no empty ADD reaches the list.
    if (!pEntry->pDisks || pEntry->pDisks->count == 0) {
        return 0;
    }
    storage::internal::RaidActionOwner action(
        storage::internal::RaidActionNew(SPACE_RAID_ACTION_ADD, pRaid->path, pRaid->level, pEntry));
    if (!action) {
        return -1;
    }
    // The loop relies on each take shortening the list it tests.
    while (pEntry->pDisks->count > 0) {
        if (!storage::internal::RaidActionTakePartition(pEntry, action.get())) {
            return -1;
        }
    }
    VEXASpaceRaidActionPush(ppActions, action.release());
    return 0;
}
