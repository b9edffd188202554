// Taking the layer of one kind off a space: the layers above unloaded,
// the layer deleted, the layers above loaded again on the device that was
// under it.
#include <string>

#include "vspace_int.h"

int VEXAVirtualSpaceDelete(SPACE_INFO *pSpace, int kind, char *szOut, int cbOut)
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
    if (VEXAVirtualSpaceCanDo(pSpace, VSPACE_ACTION_DELETE, kind, nullptr) != 1) {
        return -1;
    }
    char layer[128] = "";
    if (VEXAVirtualSpaceLayerUnloadAbove(uuid.get(), pSpace, kind, hash.get(), VSPACE_UNLOAD_OWN, layer,
                                         sizeof(layer)) != 0) {
        VLIBC_LOG("Failed to unload top layer of space type [%X] of space [%s]", static_cast<unsigned>(kind),
                  pSpace->path);
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    int ret = 0;
    char current[128] = "";
    if (VEXAVirtualSpaceImplDelete(kind, layer, pSpace, hash.ptr(), current, sizeof(current)) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        ret = -1;
    } else {
        // A space without a UUID of its own has its line under the key it
        // was found by.
        const char *lineKey = VLIBCSzHashGetValue(hash.get(), kVspaceUuidKey);
        const int written = uuid.get()[0] != '\0' ? VEXAVirtualSpaceLayerSet(uuid.get(), hash.get())
                                                  : VEXAVirtualSpaceLayerDelete(lineKey, 1);
        if (written != 0) {
            VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
            ret = -1;
        }
    }
    // As after a create: a layer above that does not come back fails the
    // operation.
    if (VEXAVirtualSpaceLayerReloadAbove(kind, current, uuid.get(), pSpace, hash.get(), szOut, cbOut) != 0) {
        VLIBC_LOG("failed to reload layer for [%X] on device [%s] of space [%s]", static_cast<unsigned>(kind), current,
                  pSpace->path);
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        ret = -1;
    }
    return ret;
}
