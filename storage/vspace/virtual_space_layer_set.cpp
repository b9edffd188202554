// Writing one space's entry into the status file, or removing its line
// when no layer is left; the file is archived after the change.
#include <cstdlib>
#include <cstring>

#include "vlibc/file.h"
#include "vspace_int.h"

namespace {

// Only the base device and the reference: the space has no layer left.
bool NoLayerLeft(const VLIBC_SZ_HASH *pHash)
{
    return VLIBCSzHashPairNum(pHash) == 2 && VLIBCSzHashGetValue(pHash, storage::internal::kVspaceSpaceKey) &&
           VLIBCSzHashGetValue(pHash, storage::internal::kVspaceReferenceKey);
}

} // namespace

int VEXAVirtualSpaceLayerSet(const char *szUuid, const VLIBC_SZ_HASH *pHash)
{
    if (!szUuid || !pHash) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCSzHashPairNum(pHash) < 1) {
        return 0;
    }
    const vlibc::UniqueMalloc<char> text(VEXAVirtualSpaceLayerEntryTostr(pHash));
    if (!text) {
        return -1;
    }
    storage::internal::VspaceLock lock;
    if (lock.TakeForWrite() != 0) {
        return -1;
    }
    if (NoLayerLeft(pHash)) {
        const int rc = VLIBCFileRemoveKey(kVspaceLayerStatusPath, szUuid);
        if (rc < 1 && VLIBCErrorCodeGet() != VLIBC_ERR_NOT_FOUND) {
            VLIBC_LOG("failed to remove key (%s) of %s. ret = %d " VLIBC_ERR_SUFFIX, szUuid, kVspaceLayerStatusPath, rc,
                      VLIBC_ERR_ARGS);
            return -1;
        }
    } else if (VLIBCFileSetKeyValue(kVspaceLayerStatusPath, szUuid, text.get(), "%s=\"%s\"\n") < 0) {
        VLIBC_LOG("failed to set key value (%s/%s) into %s. " VLIBC_ERR_SUFFIX, szUuid, text.get(),
                  kVspaceLayerStatusPath, VLIBC_ERR_ARGS);
        return -1;
    }
    lock.Release();
    if (VEXAVirtualSpaceLayerArchive() != 0) {
        VLIBC_LOG("failed to archive layer file for space[%s]. " VLIBC_ERR_SUFFIX, szUuid, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
