// Space meta records and their list.
#include <cstdlib>

#include "space_int.h"

SPACE_META *VEXASpaceMetaAlloc(void)
{
    // Zeroed memory makes the texts empty and pNext NULL, so a fresh record is already a valid
    // list of one.
    SPACE_META *pMeta = static_cast<SPACE_META *>(std::calloc(1, sizeof(SPACE_META)));
    if (!pMeta) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return pMeta;
}

void VEXASpaceMetaFree(SPACE_META *pList)
{
    while (pList) {
        // Read before the free, as the link lies inside the record.
        SPACE_META *pNext = pList->pNext;
        std::free(pList);
        pList = pNext;
    }
}

int VEXASpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta)
{
    if (!ppList || !pMeta) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_META **ppTail = ppList;
    while (*ppTail) {
        ppTail = &(*ppTail)->pNext;
    }
    // The record becomes the tail, so any link it had is dropped.
    pMeta->pNext = nullptr;
    *ppTail = pMeta;
    return 0;
}
