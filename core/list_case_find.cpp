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
    // A byte-ordered list would hide caseless matches from a binary search.
    if (pList->sortMode != VLIBC_SZ_LIST_SORT_CASE && pList->sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return VLIBCSzListFindItem(pList, szValue, [](const char *szItem, const char *szWanted) {
        return VLIBCUnicodeUTF8StrCaseCmp(szItem, szWanted) == 0;
    });
}
