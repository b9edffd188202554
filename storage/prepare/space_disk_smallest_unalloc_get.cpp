// The smallest room left among disks, and the disks that still have room.
#include "prepare_int.h"

// Full disks are ignored. In disk-size mode the result is the total size of the disk with the
// least room, which need not be the smallest disk.
uint64_t VEXASpaceDiskSmallestUnallocGet(const SPACE_DISK_SIZE *pSizes, int count, int mode)
{
    const SPACE_DISK_SIZE *pSmallest = nullptr;
    for (int i = 0; pSizes && i < count; ++i) {
        if (pSizes[i].unalloc != 0 && (!pSmallest || pSizes[i].unalloc < pSmallest->unalloc)) {
            pSmallest = &pSizes[i];
        }
    }
    if (!pSmallest) {
        return 0;
    }
    return mode == SPACE_SMALLEST_UNALLOC_DISK_SIZE ? pSmallest->size : pSmallest->unalloc;
}

// Copies the disks that have room to the target from start on and returns the next free index.
int VEXASpaceDiskUnallocCollect(SPACE_DISK_SIZE *pTarget, int start, const SPACE_DISK_SIZE *pSizes, int count)
{
    int next = start;
    for (int i = 0; pTarget && pSizes && i < count; ++i) {
        if (pSizes[i].unalloc != 0) {
            pTarget[next++] = pSizes[i];
        }
    }
    return next;
}
