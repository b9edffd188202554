// The device directly under the layer of a kind: the nearest layer below
// it that the entry records, else the space's base device.
#include "vspace_int.h"

int VEXAVirtualSpaceLayerUnderGet(int kind, const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut)
{
    using namespace storage::internal;
    if (!pHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *under = nullptr;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0 && pRow->kind != kind; ++pRow) {
        if (const char *value = VspaceRecorded(pHash, pRow->szName)) {
            under = value;
        }
    }
    if (!under) {
        under = VspaceRecorded(pHash, kVspaceSpaceKey);
    }
    if (!under) {
        VLIBC_LOG("Failed to load [%s] for layer [%X]", kVspaceSpaceKey, static_cast<unsigned>(kind));
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    VspaceOut(szOut, cbOut, under);
    return 0;
}
