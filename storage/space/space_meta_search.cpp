// The first meta record that a filter selects.
#include <cstring>

#include "space_int.h"

// Walks the list for the first record that equals every filter field that is set, case included.
// *ppFound then points into the caller's list, not at a copy; without a match it stays unwritten.
int VEXASpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound)
{
    if (!pFilter) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    for (SPACE_META *pMeta = pList; pMeta; pMeta = pMeta->pNext) {
        if ((pFilter->szSection && std::strcmp(pFilter->szSection, pMeta->section) != 0) ||
            (pFilter->szDesc && std::strcmp(pFilter->szDesc, pMeta->desc) != 0) ||
            (pFilter->szReuseSpaceId && std::strcmp(pFilter->szReuseSpaceId, pMeta->reuseSpaceId) != 0)) {
            continue;
        }
        if (ppFound) {
            *ppFound = pMeta;
        }
        return 1;
    }
    return 0;
}
