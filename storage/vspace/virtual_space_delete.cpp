// Taking the layer of one kind off a space: the layers above unloaded,
// the layer deleted, the layers above loaded again on the device that was
// under it.
#include <string>

#include "vspace_int.h"

int VEXAVirtualSpaceDelete(SPACE_INFO *pSpace, int kind, char *szOut, int cbOut)
{
    using namespace storage::internal;
    VspaceCommon common;
    char layer[128] = "";
    if (VspaceMiddleStart(pSpace, kind, VSPACE_ACTION_DELETE, VSPACE_UNLOAD_OWN, &common, layer) != 0) {
        return -1;
    }
    const vlibc::UniqueMalloc<char> &uuid = common.uuid;
    vlibc::OwnedHash &hash = common.hash;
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
