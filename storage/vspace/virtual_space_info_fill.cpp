// The two layer fields of a space record: the device that is mounted and
// the snapshot-origin device.
#include <cstring>

#include "vspace_int.h"

// Derives the two device fields of a space record from its entry hash. VEXAVirtualSpaceInfoFill
// works on a hash already loaded, while VEXAVirtualSpaceInfoCheck clears the fields, loads the
// entry by the space's path and passes it on. A space without an entry ends with both fields empty
// and a result of 0.
int VEXAVirtualSpaceInfoFill(const VLIBC_SZ_HASH *pHash, SPACE_INFO *pSpace)
{
    if (!pHash || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXAVirtualSpaceTopPathGet(pHash, pSpace->topLayerDevice, sizeof(pSpace->topLayerDevice)) != 0) {
        return -1;
    }
    // The lookup goes to a local buffer of the field's size, so a failed one leaves the record's
    // field as it was. A missing origin is no error.
    char origin[sizeof(pSpace->snapOriginDevice)] = "";
    if (VEXAVirtualSpaceImplPathGet(pHash, VSPACE_KIND_SNAPSHOT_ORG, origin, sizeof(origin)) == 0) {
        std::memcpy(pSpace->snapOriginDevice, origin, sizeof(origin));
    }
    return 0;
}

int VEXAVirtualSpaceInfoCheck(SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Cleared before the load, so that device names from an earlier state do not survive a missing
    // entry or a failed read.
    pSpace->topLayerDevice[0] = '\0';
    pSpace->snapOriginDevice[0] = '\0';
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_LOG("Failed to alloc list, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const VSPACE_LAYER_KEY key{.szUuid = nullptr, .szDevice = pSpace->path};
    if (VEXAVirtualSpaceLayerGet(kVspaceLayerStatusPath, &key, hash.ptr(), nullptr) != 0) {
        // No entry: the space is mounted from its base device.
        return VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND ? 0 : -1;
    }
    if (VEXAVirtualSpaceInfoFill(hash.get(), pSpace) != 0) {
        VLIBC_LOG("Failed to fill virtual space [%s]", pSpace->path);
        return -1;
    }
    return 0;
}
