// Member records and member lists.
#include <cstdlib>

#include "raid_int.h"

// Provides zeroed member records and a singly linked list of them, which owns what is pushed and
// frees it as a whole.
RAID_DISK *VEXARaidDiskListAlloc(void)
{
    RAID_DISK *pDisk = static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK)));
    if (!pDisk) {
        VLIBC_LOG_DEBUG("Failed to alloc disk list, errno = %m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return pDisk;
}

void VEXARaidDiskListPush(RAID_DISK **ppHead, RAID_DISK *pDisk)
{
    if (!ppHead || !pDisk) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return;
    }
    // Pushing at the head costs no walk but reverses the order: a, then b, reads b, a.
    pDisk->pNext = *ppHead;
    *ppHead = pDisk;
}

void VEXARaidDiskListFree(RAID_DISK *pHead)
{
    while (pHead) {
        RAID_DISK *pNext = pHead->pNext;
        std::free(pHead);
        pHead = pNext;
    }
}

// Counts members whose status shares a bit with the mask, so several states can be asked for at
// once.
int VEXARaidDiskCount(const RAID_DISK *pMembers, int mask)
{
    if (!pMembers) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    int count = 0;
    for (const RAID_DISK *p = pMembers; p; p = p->pNext) {
        if (p->status & mask) {
            ++count;
        }
    }
    return count;
}
