// RAID action records and their lists.
#include <cstdlib>

#include "raidaction_int.h"
#include "vexa/disk.h"

// Creates RAID action records, fills them from plan entries, chains them through pNext and frees
// them, and also reads an array's current state into an owner. Each record owns its partition
// list, which RaidActionTakePartition fills by moving disks out of the plan entry one call at a
// time.
SPACE_RAID_ACTION *VEXASpaceRaidActionAlloc(void)
{
    // The zeroed memory leaves pNext null, which makes a fresh record a valid list of one.
    auto *pAction = static_cast<SPACE_RAID_ACTION *>(calloc(1, sizeof(SPACE_RAID_ACTION)));
    if (!pAction) {
        VLIBC_LOG("Failed to alloc RAID action, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pAction->pParts = VLIBCSzListAlloc(128);
    if (!pAction->pParts) {
        VLIBC_LOG("Failed to alloc RAID action, errno=0x%X", VLIBCErrorCodeGet());
        free(pAction);
        return nullptr;
    }
    return pAction;
}

// The list takes over the record. The first one pushed stays the head and later ones go in right
// behind it, so pushing A, B, C gives A, C, B.
void VEXASpaceRaidActionPush(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *pAction)
{
    if (!ppList || !pAction) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return;
    }
    if (!*ppList) {
        *ppList = pAction;
        return;
    }
    pAction->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pAction;
}

// Frees the whole chain from the given record on, not just that record.
void VEXASpaceRaidActionFree(SPACE_RAID_ACTION *pList)
{
    while (pList) {
        SPACE_RAID_ACTION *pNext = pList->pNext;
        VLIBCSzListFree(pList->pParts);
        free(pList);
        pList = pNext;
    }
}

namespace storage::internal {

SPACE_RAID_ACTION *RaidActionNew(int action, const char *szPath, int level, const SPACE_RAID_PLAN *pEntry)
{
    // The owner frees the half-filled record on an early return; release() passes it to the caller
    // on success.
    RaidActionOwner owner(VEXASpaceRaidActionAlloc());
    if (!owner) {
        return nullptr;
    }
    if (!vlibc::FormatInto(owner->path, sizeof(owner->path), "%s", szPath)) {
        VLIBC_LOG("Bad RAID path: %s", szPath);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    owner->level = level;
    owner->action = action;
    owner->count1 = pEntry->count1;
    owner->count2 = pEntry->count2;
    return owner.release();
}

// Consumes the plan entry: with two disks listed, two successful calls empty it and a third
// returns false.
bool RaidActionTakePartition(SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION *pAction)
{
    const char *disk = pEntry->pDisks && pEntry->pDisks->count > 0 ? VLIBCSzListGet(pEntry->pDisks, 0) : nullptr;
    char partition[64];
    if (!disk || VEXADiskDevicePartitionPathGet(disk, pEntry->partNo, partition, sizeof(partition)) != 0 ||
        VLIBCSzListPush(&pAction->pParts, partition) < 0) {
        VLIBC_LOG("Failed to alloc partition of RAID action");
        return false;
    }
    // Removed only after the partition is stored, so a failure leaves the disk in the entry.
    VLIBCSzListRemoveFirst(pEntry->pDisks);
    return true;
}

} // namespace storage::internal

namespace storage::internal {

// An array that is not found and a failed lookup both give an empty owner, so test it before use.
RaidInfoOwner RaidActionArrayRead(const char *szPath)
{
    RAID_INFO *pRaw = nullptr;
    if (VEXARaidInfoGet(szPath, &pRaw) != 1) {
        VEXARaidInfoFree(pRaw);
        VLIBC_LOG("Failed to get RAID info of '%s'", szPath);
        return RaidInfoOwner();
    }
    return RaidInfoOwner(pRaw);
}

} // namespace storage::internal
