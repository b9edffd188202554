// The status file opened for a scan or a rewrite under the exclusive layer
// lock, and closed again with the archive copy of what was written.
#include <fcntl.h>

#include "vspace_int.h"

FILE *VEXAVirtualSpaceLayerOpen(FILE **ppHandle, const char *szMode)
{
    if (!ppHandle || !szMode) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    if (VEXAVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, ppHandle) != 0) {
        return nullptr;
    }
    vlibc::UniqueFile file = storage::internal::VspaceOpenTrusted(kVspaceLayerStatusPath, szMode);
    if (!file) {
        VLIBC_LOG("failed to fopen [%s], errno=%m", kVspaceLayerStatusPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        VEXAVirtualSpaceLayerUnlock(ppHandle);
        return nullptr;
    }
    return file.release();
}

void VEXAVirtualSpaceLayerClose(FILE *pFile, FILE **ppHandle)
{
    if (pFile) {
        const int flags = fcntl(fileno(pFile), F_GETFL);
        const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
        fclose(pFile);
        if (written) {
            VEXAVirtualSpaceLayerArchive();
        }
    }
    VEXAVirtualSpaceLayerUnlock(ppHandle);
}
