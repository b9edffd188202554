// Letting the layers of a mask, bottom first, follow a grown device.
#include "vspace_int.h"

// Goes through the table upward and hands each kind of the mask the device that the entry records
// under it. A failure stops the walk, and the lower layers already resized stay so. The szOut
// buffer is rewritten on each turn, so at the end it names the highest layer of the mask.
int VEXAVirtualSpaceLayerResize(SPACE_INFO *pSpace, int mask, const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut)
{
    using namespace storage::internal;
    if (!pSpace || !pHash) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Tested before the walk, so a refused mask leaves the layers as they were.
    if (VEXAVirtualSpaceImplIsResizable(mask) != 1) {
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return -1;
    }
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (!(mask & pRow->kind)) {
            continue;
        }
        char under[128] = "";
        if (VEXAVirtualSpaceLayerUnderGet(pRow->kind, pHash, under, sizeof(under)) != 0) {
            return -1;
        }
        const VSPACE_RESIZE_INPUT input{.pSpace = pSpace, .szDevUnder = under};
        if (pRow->pfnResize(&input) < 0) {
            VLIBC_LOG("Failed to online resize of flashcache on %s of space [%s]", under, pSpace->path);
            return -1;
        }
        const char *device = VspaceRecorded(pHash, pRow->szName);
        if (!device) {
            VLIBC_LOG("vspace [%s] is not alive in space [%s]", pRow->szName, pSpace->path);
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return -1;
        }
        VspaceOut(szOut, cbOut, device);
    }
    return 0;
}
