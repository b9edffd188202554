// Replacement of one item. The old string's bytes are reused only when the
// new one fits in them; otherwise they stay dead until the block grows.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

// Writes the new text over the old when it fits, else below the text area, repointing the item. A
// sorted list is then re-sorted and searched, so the index returned can differ from the one given.
int VLIBCSzListSet(VLIBC_SZ_LIST **ppList, int index, const char *szValue)
{
    if (!ppList || !*ppList || !szValue || index < 0 || index >= (*ppList)->count) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::string copy;
    // Needed even without growth: a string from this list could overlap the bytes memcpy
    // overwrites.
    szValue = Detach(*ppList, szValue, copy);
    VLIBC_SZ_LIST *pList = *ppList;

    char *szOld = Text(pList, pList->items[index]);
    const size_t cbText = std::strlen(szValue) + 1;
    // Both sides count the terminator: "abc" (4) goes over "hello" (6). Non-empty text needs 2
    // bytes, so it never overwrites the shared empty item.
    if (cbText <= std::strlen(szOld) + 1) {
        std::memcpy(szOld, szValue, cbText);
    } else {
        if (pList->bytesFree < static_cast<int64_t>(cbText)) {
            if (VLIBCSzListExpand(ppList, static_cast<int64_t>(cbText)) < 0) {
                return -1;
            }
            pList = *ppList;
        }
        pList->areaLow -= static_cast<int>(cbText);
        std::memcpy(Text(pList, pList->areaLow), szValue, cbText);
        pList->items[index] = pList->areaLow;
        pList->bytesFree -= static_cast<int>(cbText);
    }
    if (!IsSorted(pList->sortMode)) {
        return index;
    }
    SortItems(pList, pList->sortMode);
    return pList->sortMode == VLIBC_SZ_LIST_SORT_CASE ? VLIBCSzListCaseFind(pList, szValue)
                                                      : VLIBCSzListFind(pList, szValue);
}
