// Removing one space's line from the status file.
#include "vlibc/file.h"
#include "vspace_int.h"

int VEXAVirtualSpaceLayerDelete(const char *szUuid, int archive)
{
    // Without a key the whole file, the layers of every space, would go:
    // a caller that lost its space's UUID must not take the others' along.
    if (!szUuid || !*szUuid) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (storage::internal::VspaceFileTrust(kVspaceLayerStatusPath) == storage::internal::VspaceTrust::Absent) {
        return 0;
    }
    storage::internal::VspaceLock lock;
    if (lock.TakeForWrite() != 0) {
        return -1;
    }
    const int rc = VLIBCFileRemoveKey(kVspaceLayerStatusPath, szUuid);
    if (rc < 0) {
        VLIBC_LOG("failed to remove key (%s) of %s. ret = %d " VLIBC_ERR_SUFFIX, szUuid, kVspaceLayerStatusPath, rc,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    lock.Release();
    if (archive && VEXAVirtualSpaceLayerArchive() != 0) {
        return -1;
    }
    return 0;
}
