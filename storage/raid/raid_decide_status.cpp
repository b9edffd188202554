// The status of an array from the states of its members.
#include "raid_int.h"

// Derives an array's status by counting its members' states and comparing the shortfall with what
// the level can lose. The kernel's level number is first translated into the level bit that the
// parity function works with, and an unknown level fails before a status is written. The result
// goes out through the pointer; the return value tells only success or failure.
int VEXARaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK *pMembers, int *pStatus)
{
    if (!pArrayInfo || !pStatus) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int members = 0;
    int inError = 0;
    int inSync = 0;
    for (const RAID_DISK *p = pMembers; p; p = p->pNext) {
        ++members;
        if (p->status == RAID_DISK_ERROR) {
            ++inError;
        } else if (p->status == RAID_DISK_IN_SYNC) {
            ++inSync;
        }
    }
    const int level = storage::internal::RaidLevelBitOfKernel(pArrayInfo->level);
    if (level == 0) {
        VLIBC_LOG("unknown raid level: %d", pArrayInfo->level);
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return -1;
    }
    // A single member in error is enough for crashed, whatever redundancy the level has.
    if (inError > 0 || members == 0) {
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    }
    // Faulty, rebuilding and spare members count only as not in sync.
    const int missing = pArrayInfo->raid_disks - inSync;
    // A RAID5 of 4 with 3 in sync misses 1, which its one parity disk covers: degraded. With 2 in
    // sync it misses 2 and is crashed.
    if (missing <= 0) {
        *pStatus = RAID_STATUS_NORMAL;
    } else if (missing > VEXARaidParityDiskCount(level, pArrayInfo->raid_disks)) {
        *pStatus = RAID_STATUS_CRASHED;
    } else {
        *pStatus = RAID_STATUS_DEGRADED;
    }
    return 0;
}

int VEXARaidParityDiskCount(int levelBit, int raidDisks)
{
    switch (levelBit) {
    case RAID_LEVEL_RAID0:
    case RAID_LEVEL_LINEAR:
        return 0;
    // One copy is enough, so a mirror of 3 can lose 2.
    case RAID_LEVEL_RAID1:
        return raidDisks - 1;
    case RAID_LEVEL_RAID5:
        return 1;
    case RAID_LEVEL_RAID6:
        return 2;
    // The most that can be lost, one disk of each pair: 2 of 4.
    case RAID_LEVEL_RAID10:
        return raidDisks / 2;
    default:
        VLIBC_LOG("bad parameters: unknown raid level='%d'", levelBit);
        return -1;
    }
}
