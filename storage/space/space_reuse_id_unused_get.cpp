// The first reuse id ("reuse_<n>", from 1) that no section of the space
// meta file holds, for the per-disk block of a new space.
#include "space_int.h"

int VEXASpaceReuseIdUnusedGet(char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::set<std::string> taken;
    if (!storage::internal::MetaReuseIdsGet(&taken)) {
        VLIBC_LOG("Failed to enum space meta");
        return -1;
    }
    vlibc::OwnedList ids(VLIBCSzListAlloc(128));
    if (!ids) {
        VLIBC_LOG("Failed to allocate list, errno=%X", VLIBCErrorCodeGet());
        return -1;
    }
    if (storage::internal::FreeNamesAppend(
            "reuse_%d", 1, 1, 128, [&](const char *szId) { return taken.count(szId) != 0; }, ids.ptr()) != 0 ||
        ids->count != 1) {
        VLIBC_LOG("failed to get unused ID from list");
        return -1;
    }
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", VLIBCSzListGet(ids.get(), 0))) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
