// How a disk stands in the system arrays.
#include "raid_int.h"
#include "vexa/disk.h"

namespace {

// The member's status bit, or RAID_DISK_NOT_MEMBER.
bool StatusIn(const RAID_INFO *pArray, const char *szDisk, int *pStatus)
{
    RAID_DISK *pMember = nullptr;
    // A search that finds nothing is still an answer and yields RAID_DISK_NOT_MEMBER; only a
    // negative result is an error.
    const int rc = VEXARaidDiskListSearch(pArray->pDisks, szDisk, &pMember);
    if (rc < 0) {
        return false;
    }
    *pStatus = rc == 1 ? pMember->status : RAID_DISK_NOT_MEMBER;
    return true;
}

// Absence counts as damage here, so callers first make sure that the disk is in at least one
// array. A rebuilding member or a hot spare is not damaged.
bool IsDamaged(int status)
{
    return status == RAID_DISK_FAULTY || status == RAID_DISK_ERROR || status == RAID_DISK_NOT_MEMBER;
}

} // namespace

// Returns 1 when the disk is in at least one of the two arrays, 0 when it is in neither and -1 on
// failure. The root status may already be written when the swap lookup fails.
int VEXARaidSystemDiskStatusDetailGet(const RAID_SYSTEM *pSystem, const char *szDisk, int *pRootStatus,
                                      int *pSwapStatus)
{
    if (!pSystem || !pSystem->pRoot || !pSystem->pSwap || !szDisk || !pRootStatus || !pSwapStatus) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char disk[64];
    if (VEXADiskPartitionNumGet(szDisk, disk, sizeof(disk)) < 0) {
        return -1;
    }
    if (!StatusIn(pSystem->pRoot, disk, pRootStatus)) {
        VLIBC_LOG("Fail to check root RAID");
        return -1;
    }
    if (!StatusIn(pSystem->pSwap, disk, pSwapStatus)) {
        VLIBC_LOG("Fail to check swap RAID");
        return -1;
    }
    return *pRootStatus != RAID_DISK_NOT_MEMBER || *pSwapStatus != RAID_DISK_NOT_MEMBER ? 1 : 0;
}

// Condenses both statuses into one class, judging root first. With root in sync and the disk
// absent from swap, an assignment of 0 gives SOUND, while 1 gives DAMAGED.
int VEXARaidSystemDiskStatusGet(const RAID_SYSTEM *pSystem, const char *szDisk, int *pClass)
{
    int root = 0;
    int swap = 0;
    const int rc = VEXARaidSystemDiskStatusDetailGet(pSystem, szDisk, &root, &swap);
    if (rc < 0) {
        VLIBC_LOG("Fail to get system disk detail status");
        return -1;
    }
    int cls = RAID_SYSTEM_DISK_NOT_MEMBER;
    if (rc == 1) {
        // A disk found only in the swap array also ends here, since its root status is
        // RAID_DISK_NOT_MEMBER.
        if (IsDamaged(root)) {
            cls = RAID_SYSTEM_DISK_DAMAGED;
        } else {
            const int assigned = VEXADiskIsAssignedToSwap(szDisk);
            if (assigned > 0) {
                cls = IsDamaged(swap) ? RAID_SYSTEM_DISK_DAMAGED : RAID_SYSTEM_DISK_SOUND;
            } else if (assigned == 0) {
                // A disk that carries no swap has no business in the swap array.
                cls = swap == RAID_DISK_NOT_MEMBER ? RAID_SYSTEM_DISK_SOUND : RAID_SYSTEM_DISK_DAMAGED;
            } else {
                // A negative answer leaves open whether swap belongs on this disk, so it is not
                // reported as sound.
                cls = RAID_SYSTEM_DISK_DAMAGED;
            }
        }
    }
    if (pClass) {
        *pClass = cls;
    }
    return rc;
}
