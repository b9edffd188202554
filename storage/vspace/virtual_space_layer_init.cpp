// A space's entry without layers: its base device and its reference.
#include "vspace_int.h"

// Clears the caller's hash, which must already be allocated, then stores the space's reference and
// path in it. Earlier pairs are gone even when one of the two stores fails.
int VEXAVirtualSpaceLayerInit(const SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash)
{
    if (!pSpace || !ppHash || !*ppHash) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VLIBCSzHashReset(*ppHash);
    if (VLIBCSzHashSetValue(ppHash, storage::internal::kVspaceReferenceKey, pSpace->reference) < 0 ||
        VLIBCSzHashSetValue(ppHash, storage::internal::kVspaceSpaceKey, pSpace->path) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
