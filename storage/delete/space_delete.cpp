// Deleting the space at a path, and the SSD-cache space of a cache.
#include "delete_int.h"

int VEXASpaceDelete(const char *szSpacePath)
{
    if (!szSpacePath) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_INFO *pRaw = nullptr;
    const int found = VEXASpaceInfoGet(szSpacePath, &pRaw);
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> space(pRaw);
    if (found < 0) {
        VLIBC_LOG("Failed to get space info: space path='%s'", szSpacePath);
        return -1;
    }
    if (found == 0) {
        // Nothing by that path: there is nothing left to delete.
        return 0;
    }
    return VEXASpaceInfoDelete(space.get());
}

int VEXASpaceSsdCacheSpaceDelete(const char *szPath)
{
    return VEXASpaceDelete(szPath);
}
