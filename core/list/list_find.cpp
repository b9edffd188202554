// Lookup by byte-wise equality.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCSzListFind(const VLIBC_SZ_LIST *pList, const char *szValue)
{
    if (!pList || !szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A caseless list holds no byte order to search in.
    if (pList->sortMode != VLIBC_SZ_LIST_SORT_BYTE && pList->sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return FindItem(pList, szValue,
                    [](const char *szItem, const char *szWanted) { return std::strcmp(szItem, szWanted) == 0; });
}
