// Erasing the per-disk blocks of a list of disks.
#include "vexa/sblock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceDiskBlockRemove(const VLIBC_SZ_LIST *pDiskList)
{
    VLIBC_CHECK_ARG(((void *)0) != pDiskList, -1);
    // A fresh block has an empty magic and version 0: a later read of the
    // disk finds no block.
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> empty(VEXASpaceBlockAlloc());
    if (!empty) {
        VLIBC_LOG("Failed to alloc vexa block");
        return -1;
    }
    if (VEXASpaceDiskBlockSet(pDiskList, empty.get()) != 0) {
        VLIBC_LOG("Failed to clean vexa block");
        return -1;
    }
    return 0;
}
