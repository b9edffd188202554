// The blocks of a space after one of its arrays changed: the new array's
// UUID in place of the old one, written to the joining disks and to every
// disk of the space.
#include <cstring>

#include "sblock_int.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Builds one block in memory and writes it to two groups of disks. The block starts from what the
// space already carries, plus a new array if one is named; then its enclosure flag is recomputed
// and the old UUID swapped for the new. Nothing is written until all of that has succeeded.
int VEXASpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate)
{
    if (!pUpdate || !pUpdate->pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    if (!block) {
        VLIBC_LOG("Failed to alloc for VEXA-Block");
        return -1;
    }
    vlibc::OwnedList all(VLIBCSzListAlloc(512));
    if (!all) {
        VLIBC_LOG("Failed to alloc list");
        return -1;
    }
    vlibc::OwnedList disks;
    if (!storage::internal::SpaceDisksList(pUpdate->pSpace, &disks)) {
        VLIBC_LOG("Failed to enum space disk");
        return -1;
    }
    SPACE_BLOCK_REQUEST request{};
    request.kind = SPACE_BLOCK_FROM_SPACE;
    request.pSpace = pUpdate->pSpace;
    request.szNewArrayPath = pUpdate->szNewArrayPath;
    if (VEXASpaceBlockInit(&request, block.get()) != 0) {
        return -1;
    }
    // Merges the space's disks with the joining ones, which may be null, purely for the enclosure
    // check; the writes below use the two lists separately.
    for (const VLIBC_SZ_LIST *pList : {static_cast<const VLIBC_SZ_LIST *>(disks.get()), pUpdate->pNewDisks}) {
        for (int i = 0; pList && i < pList->count; ++i) {
            if (VLIBCSzListPush(all.ptr(), VLIBCSzListGet(pList, i)) < 0) {
                VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
                return -1;
            }
        }
    }
    block->crossEbox = VEXASpaceIsCrossEbox(all.get());
    // Runs after the fill, which would otherwise read over the change. With A and B listed,
    // replacing A by C gives C and B; an old UUID that is not listed changes nothing and is no
    // error.
    if (pUpdate->szOldUuid && pUpdate->szNewUuid) {
        const int at = VLIBCSzListFind(block->pArrayUuids, pUpdate->szOldUuid);
        if (at >= 0 && VLIBCSzListSet(&block->pArrayUuids, at, pUpdate->szNewUuid) < 0) {
            VLIBC_LOG("Fail to update RAID UUID of vexablock");
            return -1;
        }
    }
    // The joining disks go first: if they fail, the function returns before the space's own disks
    // are written.
    if (pUpdate->pNewDisks && VEXASpaceDiskBlockSet(pUpdate->pNewDisks, block.get()) != 0) {
        VLIBC_LOG("Failed to set disk vexa block");
        return -1;
    }
    if (VEXASpaceDiskBlockSet(disks.get(), block.get()) != 0) {
        VLIBC_LOG("Failed to set space vexa block");
        return -1;
    }
    return 0;
}
