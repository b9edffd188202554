// A deep copy of an array record.
#include <cstring>

#include "raid_int.h"

// Copies an array record together with its member list, so the copy and the source can be freed
// independently. The result is null on failure, and the owner then frees what was built so far.
RAID_INFO *VEXARaidInfoDup(const RAID_INFO *pInfo)
{
    if (!pInfo) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    vlibc::Owned<RAID_INFO, VEXARaidInfoFree> copy(VEXARaidInfoAlloc());
    if (!copy) {
        VLIBC_LOG("failed to alloc, errno=%m");
        return nullptr;
    }
    std::memcpy(copy.get(), pInfo, sizeof(RAID_INFO));
    // Until this is cleared the copy points at the source's members, and an early return would
    // free them.
    copy.get()->pDisks = nullptr;
    for (const RAID_DISK *p = pInfo->pDisks; p; p = p->pNext) {
        RAID_DISK *pDisk = VEXARaidDiskListAlloc();
        if (!pDisk) {
            VLIBC_LOG("failed to alloc, errno=%m");
            return nullptr;
        }
        std::memcpy(pDisk, p, sizeof(RAID_DISK));
        pDisk->pNext = nullptr;
        VEXARaidDiskListPush(&copy.get()->pDisks, pDisk);
    }
    return copy.release();
}
