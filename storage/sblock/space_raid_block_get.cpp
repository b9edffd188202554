// Reading the per-disk block of an array from its members.
#include "vexa/sblock.h"
#include "vlibc/log.h"

int VEXASpaceRaidBlockGet(const RAID_INFO *pRaid, VEXA_BLOCK *pBlock)
{
    VLIBC_CHECK_ARG(((void *)0) != pRaid, -1);
    VLIBC_CHECK_ARG(((void *)0) != pBlock, -1);
    // A member that cannot be read (gone, or its block damaged) does not hide
    // the block of the next one: every member carries the same block.
    for (const RAID_DISK *member = pRaid->pDisks; member; member = member->pNext) {
        if (VEXASpaceDiskBlockGet(member->path, pBlock) == 1) {
            return 1;
        }
    }
    VEXASpaceBlockReset(pBlock);
    return 0;
}
