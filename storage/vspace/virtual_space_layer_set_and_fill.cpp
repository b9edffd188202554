// Writing a space's entry and refreshing its record from it.
#include "vspace_int.h"

// Stores the entry first and fills the space record only when that succeeded, then reports the top
// device in szOut.
int VEXAVirtualSpaceLayerSetAndFill(const char *szUuid, const VLIBC_SZ_HASH *pHash, SPACE_INFO *pSpace, char *szOut,
                                    int cbOut)
{
    using namespace storage::internal;
    if (!szUuid || !pHash || !pSpace) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXAVirtualSpaceLayerSet(szUuid, pHash) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    if (VEXAVirtualSpaceInfoFill(pHash, pSpace) != 0) {
        VLIBC_LOG("Failed to fill virtual space [%s]", pSpace->path);
        return -1;
    }
    char top[128] = "";
    // The entry and the record are already updated, so a failure here is only logged and leaves
    // szOut untouched.
    if (VEXAVirtualSpaceTopPathGet(pHash, top, sizeof(top)) != 0) {
        VLIBC_LOG("Failed to get mount path of space [%s]", pSpace->path);
        return 0;
    }
    // Without layers top stays empty, and the space's own path is given.
    VspaceOut(szOut, cbOut, top[0] ? top : pSpace->path);
    return 0;
}
