// What the string-list operations share: item access inside the block, the
// growth routine, the search and the two orders.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vlibc/list.h"

// The pieces the system names: growth, the binary search and the two
// comparators of the sorted orders.

// Makes room for cbNeed more bytes by doubling the block and repacking the
// live strings: 0, or -1 with VLIBC_ERR_OUT_OF_MEMORY and the old block kept.
int VLIBCSzListExpand(VLIBC_SZ_LIST **ppList, int64_t cbNeed);

// The item's index when an equal item exists, else the bitwise complement of
// the insertion point.
int VLIBCSzListBinarySearch(const VLIBC_SZ_LIST *pList, const char *szValue, int sortMode);

int VLIBCSzListCmp(const char *szA, const char *szB);
int VLIBCSzListCaseCmp(const char *szA, const char *szB);

namespace core::internal {

inline const char *Text(const VLIBC_SZ_LIST *pList, int offset)
{
    return reinterpret_cast<const char *>(pList) + offset;
}

inline char *Text(VLIBC_SZ_LIST *pList, int offset)
{
    return reinterpret_cast<char *>(pList) + offset;
}

inline const char *ItemText(const VLIBC_SZ_LIST *pList, int index)
{
    return Text(pList, pList->items[index]);
}

inline bool ItemEmpty(const VLIBC_SZ_LIST *pList, int index)
{
    return pList->items[index] == pList->emptyItem;
}

inline bool IsSorted(int sortMode)
{
    return sortMode != VLIBC_SZ_LIST_UNSORTED;
}

// A caller may hand in a string of the list itself; growth frees the old
// block, so such a string is copied out first. Returns the string to use.
inline const char *Detach(const VLIBC_SZ_LIST *pList, const char *szValue, std::string &copy)
{
    const auto *begin = reinterpret_cast<const char *>(pList);
    if (szValue >= begin && szValue < begin + pList->blockSize) {
        copy = szValue;
        return copy.c_str();
    }
    return szValue;
}

// Sets up an empty list in a block of cbBlock bytes.
void InitBlock(VLIBC_SZ_LIST *pList, int cbBlock, int sortMode);

// The comparison of a sort mode: caseless collation for
// VLIBC_SZ_LIST_SORT_CASE, byte order otherwise.
inline int ModeCmp(int sortMode, const char *szA, const char *szB)
{
    return sortMode == VLIBC_SZ_LIST_SORT_CASE ? VLIBCSzListCaseCmp(szA, szB) : VLIBCSzListCmp(szA, szB);
}

// The index of an item equal to szValue in a list that is unsorted or sorted
// in the order `equal` agrees with: by the binary search when sorted, else
// the first non-empty item for which `equal` holds; -1 when there is none.
template <typename Equal> int FindItem(const VLIBC_SZ_LIST *pList, const char *szValue, Equal equal)
{
    if (IsSorted(pList->sortMode)) {
        const int found = VLIBCSzListBinarySearch(pList, szValue, pList->sortMode);
        return found >= 0 ? found : -1;
    }
    for (int i = 0; i < pList->count; ++i) {
        if (!ItemEmpty(pList, i) && equal(ItemText(pList, i), szValue)) {
            return i;
        }
    }
    return -1;
}

// Sorts the item offsets in the list's order; empty items are not dropped.
void SortItems(VLIBC_SZ_LIST *pList, int sortMode);

// Whether an item from index `from` on equals the string in the order of
// cmpMode: by the binary search when the list is sorted in that order, else
// by a walk over its non-empty items.
bool Has(const VLIBC_SZ_LIST *pList, const char *szValue, int cmpMode, int from = 0);

// Bytes a list occupies beside its free gap: the requested size of a result
// list built from it.
inline int64_t UsedBytes(const VLIBC_SZ_LIST *pList)
{
    return static_cast<int64_t>(pList->blockSize) - pList->bytesFree;
}

// A new unsorted list for a result of cbSize bytes; NULL with VLIBC_ERR_OUT_OF_MEMORY when
// that is more than a list can hold.
VLIBC_SZ_LIST *AllocResult(int64_t cbSize);

} // namespace core::internal
