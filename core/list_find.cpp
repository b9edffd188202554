// Lookup by byte-wise equality.
#include "list_int.h"
#include "vlibc/log.h"

// Finds exact bytes by binary search in a byte-ordered list and by a walk in an unsorted one; -1
// means no match or a refused argument.
int VLIBCSzListFind(const VLIBC_SZ_LIST *pList, const char *szValue)
{
    if (!pList || !szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pList->sortMode == VLIBC_SZ_LIST_SORT_BYTE) {
        const int found = VLIBCSzListBinarySearch(pList, szValue, pList->sortMode);
        return found >= 0 ? found : -1;
    }
    // A caseless list holds no byte order to search in.
    if (pList->sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (int i = 0; i < pList->count; ++i) {
        // Gap items are skipped by offset, so "" matches only an item stored with its own byte.
        if (!vlibc_list::ItemEmpty(pList, i) && std::strcmp(vlibc_list::ItemText(pList, i), szValue) == 0) {
            return i;
        }
    }
    return -1;
}
