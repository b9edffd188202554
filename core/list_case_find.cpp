// Lookup by caseless equality of UTF-8 names.
#include "list_int.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

int VLIBCSzListCaseFind(const VLIBC_SZ_LIST *pList, const char *szValue)
{
    if (!pList || !szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pList->sortMode == VLIBC_SZ_LIST_SORT_CASE) {
        const int found = VLIBCSzListBinarySearch(pList, szValue, pList->sortMode);
        return found >= 0 ? found : -1;
    }
    // A byte-ordered list would hide caseless matches from a binary search.
    if (pList->sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (int i = 0; i < pList->count; ++i) {
        if (!vlibc_list::ItemEmpty(pList, i) && VLIBCUnicodeUTF8StrCaseCmp(vlibc_list::ItemText(pList, i), szValue) == 0) {
            return i;
        }
    }
    return -1;
}
