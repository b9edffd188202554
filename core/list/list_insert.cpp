// Insertion: at an index of an unsorted list (an index beyond the end fills
// the gap with empty items), or at its place in a sorted one.
#include <climits>

#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCSzListInsert(VLIBC_SZ_LIST **ppList, int index, const char *szValue)
{
    if (!ppList || !*ppList || !szValue || index < 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::string copy;
    szValue = Detach(*ppList, szValue, copy);
    VLIBC_SZ_LIST *pList = *ppList;

    if (IsSorted(pList->sortMode)) {
        const int found = VLIBCSzListBinarySearch(pList, szValue, pList->sortMode);
        index = found >= 0 ? found : ~found;
    }
    // Counted in 64 bits: a long string or a far index must fail, not wrap
    // into a small need and overrun the block.
    const int64_t cbText = static_cast<int64_t>(std::strlen(szValue)) + 1;
    const int64_t cbPointers = index < pList->count ? 4 : 4 * (static_cast<int64_t>(index) - pList->count + 1);
    const int64_t cbNeed = cbText + cbPointers;
    if (cbNeed > INT_MAX - VLIBC_SZ_LIST_HEADER_BYTES) {
        VLIBC_ERR(index < pList->count ? VLIBC_ERR_OUT_OF_MEMORY : VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pList->bytesFree < cbNeed) {
        if (VLIBCSzListExpand(ppList, cbNeed) < 0) {
            return -1;
        }
        pList = *ppList;
    }

    pList->areaLow -= static_cast<int>(cbText);
    std::memcpy(Text(pList, pList->areaLow), szValue, static_cast<size_t>(cbText));
    if (index < pList->count) {
        std::memmove(&pList->items[index + 1], &pList->items[index],
                     sizeof(pList->items[0]) * static_cast<size_t>(pList->count - index));
        ++pList->count;
    } else {
        for (int i = pList->count; i < index; ++i) {
            pList->items[i] = pList->emptyItem;
        }
        pList->count = index + 1;
    }
    pList->items[index] = pList->areaLow;
    pList->bytesFree -= static_cast<int>(cbNeed);
    return index;
}

int VLIBCSzListPush(VLIBC_SZ_LIST **ppList, const char *szValue)
{
    if (!ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return VLIBCSzListInsert(ppList, (*ppList)->count, szValue);
}

int VLIBCSzListInsertFirst(VLIBC_SZ_LIST **ppList, const char *szValue)
{
    return VLIBCSzListInsert(ppList, 0, szValue);
}
