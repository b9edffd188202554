// Taking one record out of a space list.
#include "space_int.h"

// Walks the links rather than the records, so the head needs no special case. The match is by
// address, and the record leaves with a null pNext.
SPACE_INFO *VEXASpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pSpace)
{
    if (!ppList || !pSpace) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    for (SPACE_INFO **ppLink = ppList; *ppLink; ppLink = &(*ppLink)->pNext) {
        if (*ppLink == pSpace) {
            *ppLink = pSpace->pNext;
            pSpace->pNext = nullptr;
            return pSpace;
        }
    }
    VLIBC_LOG("bad parameters");
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return nullptr;
}
