// Space records and the release of a list of them.
#include <cstdlib>

#include "space_int.h"

SPACE_INFO *VEXASpaceInfoAlloc(void)
{
    SPACE_INFO *pSpace = static_cast<SPACE_INFO *>(std::calloc(1, sizeof(SPACE_INFO)));
    if (!pSpace) {
        VLIBC_LOG("Failed to alloc space, errno = %m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return pSpace;
}

void VEXASpaceInfoListFree(SPACE_INFO *pList)
{
    while (pList) {
        SPACE_INFO *pNext = pList->pNext;
        // Each record holds one use of what the spaces of a pool share.
        VEXALvmVgInfoFree(pList->pVgInfo);
        VEXARaidListFree(pList->pRaidList);
        std::free(pList);
        pList = pNext;
    }
}
