// Lookup by caseless equality of UTF-8 names.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCSzListCaseFind(const VLIBC_SZ_LIST *pList, const char *szValue)
{
    if (!pList || !szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A byte-ordered list would hide caseless matches from a binary search.
    if (pList->sortMode != VLIBC_SZ_LIST_SORT_CASE && pList->sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The list's own caseless order, in which text that is not UTF-8 still
    // equals itself: an unsorted list finds what a sorted one finds.
    return FindItem(pList, szValue,
                    [](const char *szItem, const char *szWanted) { return VLIBCSzListCaseCmp(szItem, szWanted) == 0; });
}
