// The first reuse id ("reuse_<n>", from 1) that no section of the space
// meta file holds, for the per-disk block of a new space.
#include <cstring>
#include <set>
#include <string>

#include "space_int.h"

int VEXASpaceReuseIdUnusedGet(char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_META *pList = nullptr;
    if (VEXASpaceMetaEnum(nullptr, &pList) < 0) {
        VLIBC_LOG("Failed to enum space meta");
        return -1;
    }
    const vlibc::Owned<SPACE_META, VEXASpaceMetaFree> owner(pList);
    std::set<std::string> taken;
    for (const SPACE_META *pMeta = pList; pMeta; pMeta = pMeta->pNext) {
        taken.insert(pMeta->reuseSpaceId);
    }
    // One more number than there are sections is always free.
    for (std::size_t n = 1; n <= taken.size() + 1; ++n) {
        char id[128];
        if (!vlibc::FormatInto(id, sizeof(id), "reuse_%zu", n)) {
            break;
        }
        if (taken.count(id) == 0) {
            if (!vlibc::FormatInto(szBuf, cbBuf, "%s", id)) {
                szBuf[0] = '\0';
                VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
                return -1;
            }
            return 0;
        }
    }
    VLIBC_LOG("failed to get unused ID from list");
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return -1;
}
