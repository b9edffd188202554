// The search of a sorted list, shared by insertion, lookup and replacement.
#include "list_int.h"

using namespace core::internal;

// Halves lo..hi until an item equals szValue and returns its index. A miss returns ~lo, so a miss
// at 0 gives -1, distinct from a hit at 0; Has relies on that sign.
int VLIBCSzListBinarySearch(const VLIBC_SZ_LIST *pList, const char *szValue, int sortMode)
{
    int lo = 0;
    int hi = pList->count - 1;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const int result = ModeCmp(sortMode, szValue, ItemText(pList, mid));
        // Tested before the sign, or -2 would count as less.
        if (result == -2) {
            return ~lo;
        }
        if (result < 0) {
            hi = mid - 1;
        } else if (result == 0) {
            return mid;
        } else {
            lo = mid + 1;
        }
    }
    return ~lo;
}

bool core::internal::Has(const VLIBC_SZ_LIST *pList, const char *szValue, int cmpMode, int from)
{
    // The binary search covers the whole list, so a later start needs the scan.
    if (from == 0 && pList->sortMode == cmpMode) {
        return VLIBCSzListBinarySearch(pList, szValue, cmpMode) >= 0;
    }
    for (int i = from; i < pList->count; ++i) {
        if (!ItemEmpty(pList, i) && ModeCmp(cmpMode, ItemText(pList, i), szValue) == 0) {
            return true;
        }
    }
    return false;
}
