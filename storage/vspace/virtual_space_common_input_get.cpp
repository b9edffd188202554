// The two inputs of every layer operation on a space: its UUID, which keys
// its line, and its entry (only SPACE and REFERENCE when it has none).
#include <cstdlib>

#include "vspace_int.h"

// Fills the entry hash first and the UUID second, and skips whichever output pointer is null. A
// hash passed in is reset and reused, otherwise one is allocated; once it is loaded or the UUID is
// read, a failure frees it and nulls the pointer, even if the caller brought it. On success the
// caller owns both and can release them with VEXAVirtualSpaceCommonInputFree.
int VEXAVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszUuid, VLIBC_SZ_HASH **ppHash)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (ppHash) {
        if (*ppHash) {
            VLIBCSzHashReset(*ppHash);
        } else if (!(*ppHash = VLIBCSzHashAlloc(1024))) {
            VLIBC_LOG("Failed to alloc list, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        const VSPACE_LAYER_KEY key{.szUuid = nullptr, .szDevice = pSpace->path};
        if (VEXAVirtualSpaceLayerGet(kVspaceLayerStatusPath, &key, ppHash, nullptr) != 0) {
            // Only a missing entry may be replaced by the initial one. Taking another read error
            // for a missing entry would let a later write drop the recorded layers.
            if (VLIBCErrorCodeGet() != VLIBC_ERR_NOT_FOUND) {
                VLIBC_LOG("Failed to get vspace mapping list, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                VLIBCSzHashFree(*ppHash);
                *ppHash = nullptr;
                return -1;
            }
            if (VEXAVirtualSpaceLayerInit(pSpace, ppHash) != 0) {
                VLIBCSzHashFree(*ppHash);
                *ppHash = nullptr;
                return -1;
            }
        }
    }
    if (pszUuid) {
        *pszUuid = VEXASpaceUuidGet(pSpace);
        // A null UUID fails the call, but an empty string passes, so callers that use it as a key
        // must test for that.
        if (!*pszUuid) {
            VLIBC_LOG_DEBUG("Failed to get uuid of space [%s]", pSpace->path);
            if (ppHash) {
                VLIBCSzHashFree(*ppHash);
                *ppHash = nullptr;
            }
            return -1;
        }
    }
    return 0;
}

void VEXAVirtualSpaceCommonInputFree(char *szUuid, VLIBC_SZ_HASH *pHash)
{
    std::free(szUuid);
    VLIBCSzHashFree(pHash);
}
