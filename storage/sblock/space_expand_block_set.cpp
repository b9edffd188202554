// The blocks of a space that gained an array: the space's disks and the new
// array's disks all carry the block with the new array in it.
#include "vexa/disk.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceExpandBlockSet(const SPACE_INFO *pSpace, const char *szNewArrayPath, const VLIBC_SZ_LIST *pNewDisks)
{
    if (!pSpace || !szNewArrayPath || !pNewDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    if (!block) {
        VLIBC_LOG("Failed to alloc space block");
        return -1;
    }
    vlibc::OwnedList disks(VLIBCSzListAlloc(512));
    if (!disks) {
        VLIBC_LOG("Failed to alloc list for RAID migrate");
        return -1;
    }
    SPACE_BLOCK_REQUEST request{};
    request.kind = SPACE_BLOCK_FROM_SPACE;
    request.pSpace = const_cast<SPACE_INFO *>(pSpace);
    request.szNewArrayPath = szNewArrayPath;
    if (VEXASpaceBlockInit(&request, block.get()) != 0) {
        return -1;
    }
    // The new disks still get the block when an old disk cannot be written.
    if (VEXASpaceBlockSet(pSpace, block.get()) != 0) {
        VLIBC_LOG("Failed to set vexa block on space [%s]", pSpace->path);
    }
    for (int i = 0; i < pNewDisks->count; ++i) {
        char disk[128] = "";
        if (VEXADiskPartitionNumRemove(VLIBCSzListGet(pNewDisks, i), disk, sizeof(disk)) != 0) {
            continue;
        }
        if (VLIBCSzListPush(disks.ptr(), disk) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (VEXASpaceDiskBlockSet(disks.get(), block.get()) != 0) {
        VLIBC_LOG("Failed to set vexa block");
        return -1;
    }
    return 0;
}
