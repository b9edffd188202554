// The first record of a space list that passes a filter.
#include "space_int.h"

int VEXASpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound)
{
    if (!pFilter) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (SPACE_INFO *pSpace = pList; pSpace; pSpace = pSpace->pNext) {
        if (VEXASpaceFilterMatch(pFilter, pSpace) == 1) {
            if (ppFound) {
                *ppFound = pSpace;
            }
            return 1;
        }
    }
    if (ppFound) {
        *ppFound = nullptr;
    }
    return 0;
}
