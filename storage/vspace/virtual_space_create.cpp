// Putting the layer of one kind over a space: the layers above its place
// unloaded, the layer made on the device under it, the layers above
// loaded again on it.
#include <string>

#include "vspace_int.h"

int VEXAVirtualSpaceCreate(SPACE_INFO *pSpace, int kind, void *pConfig, char *szOut, int cbOut)
{
    using namespace storage::internal;
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char *szUuid = nullptr;
    VLIBC_SZ_HASH *pHash = nullptr;
    if (VEXAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pHash) != 0) {
        VLIBC_LOG("Failed to get space info " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const vlibc::UniqueMalloc<char> uuid(szUuid);
    vlibc::OwnedHash hash(pHash);
    if (VEXAVirtualSpaceCanDo(pSpace, VSPACE_ACTION_CREATE, kind, nullptr) != 1) {
        return -1;
    }
    char under[128] = "";
    if (VEXAVirtualSpaceLayerUnloadAbove(uuid.get(), pSpace, kind, hash.get(), VSPACE_UNLOAD_UNDER, under,
                                         sizeof(under)) != 0) {
        VLIBC_LOG("Failed to unload top layer of space type [%X] of space [%s]", static_cast<unsigned>(kind),
                  pSpace->path);
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    // Without a configuration from the caller, the one stored for the space.
    const VspaceConfig stored(pConfig ? nullptr : VspaceRowOf(kind), pSpace);
    void *pUse = pConfig ? pConfig : stored.Found();

    int ret = 0;
    std::string current = under;
    char made[128] = "";
    if (VEXAVirtualSpaceLayerCreate(kind, under, pSpace, pUse, hash.ptr(), made, sizeof(made)) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        ret = -1;
    } else {
        if (made[0] != '\0') {
            current = made;
        }
        if (VEXAVirtualSpaceLayerSet(uuid.get(), hash.get()) != 0) {
            VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
            ret = -1;
        }
    }
    // The layers above come back in any case, so that the space keeps a top
    // device; one that does not come back fails the whole operation, since
    // a write-back cache left unloaded would be bypassed without a word.
    if (VEXAVirtualSpaceLayerReloadAbove(kind, current.c_str(), uuid.get(), pSpace, hash.get(), szOut, cbOut) != 0) {
        VLIBC_LOG("failed to reload layer for [%X] on device [%s] of space [%s]", static_cast<unsigned>(kind),
                  current.c_str(), pSpace->path);
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        ret = -1;
    }
    if (ret == 0 && VEXAVirtualSpaceInfoFill(hash.get(), pSpace) != 0) {
        VLIBC_LOG("Failed to check space info of [%s]", pSpace->path);
    }
    return ret;
}
