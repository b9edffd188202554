// Union of two lists, in the first one or in a new list. Each string of the
// other list that the first lacks is added once; the first list's own items
// all stay, repeated ones included.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// Appends the non-empty items of pFrom, in order, to an unsorted result.
bool AppendAll(VLIBC_SZ_LIST **ppResult, const VLIBC_SZ_LIST *pFrom)
{
    for (int i = 0; i < pFrom->count; ++i) {
        if (!ItemEmpty(pFrom, i) && VLIBCSzListPush(ppResult, ItemText(pFrom, i)) < 0) {
            return false;
        }
    }
    return true;
}

// Merges two lists sorted in one order into a new list of that order: the
// first's items, and each string of the second missing from the first once.
VLIBC_SZ_LIST *MergeSorted(const VLIBC_SZ_LIST *pA, const VLIBC_SZ_LIST *pB, int sortMode)
{
    VLIBC_SZ_LIST *pResult = AllocResult(UsedBytes(pA) + UsedBytes(pB));
    if (!pResult) {
        return nullptr;
    }
    const char *szLastTaken = nullptr; // of pB: repeats of it are skipped
    const auto push = [&pResult](const char *sz) { return VLIBCSzListPush(&pResult, sz) >= 0; };
    int i = 0;
    int j = 0;
    bool ok = true;
    while (ok && (i < pA->count || j < pB->count)) {
        if (i < pA->count && ItemEmpty(pA, i)) {
            ++i;
            continue;
        }
        if (j < pB->count && ItemEmpty(pB, j)) {
            ++j;
            continue;
        }
        if (j >= pB->count) {
            ok = push(ItemText(pA, i++));
            continue;
        }
        const char *szB = ItemText(pB, j);
        if (szLastTaken && ModeCmp(sortMode, szLastTaken, szB) == 0) {
            ++j;
            continue;
        }
        const int order = i < pA->count ? ModeCmp(sortMode, ItemText(pA, i), szB) : 1;
        if (order < 0) {
            ok = push(ItemText(pA, i++));
        } else if (order == 0) {
            ++j;
        } else {
            ok = push(szB);
            szLastTaken = szB;
            ++j;
        }
    }
    if (!ok) {
        VLIBCSzListFree(pResult);
        return nullptr;
    }
    pResult->sortMode = sortMode;
    return pResult;
}

// The other list's non-empty items in the given order, as a scratch list.
VLIBC_SZ_LIST *SortedCopy(const VLIBC_SZ_LIST *pFrom, int sortMode)
{
    VLIBC_SZ_LIST *pCopy = AllocResult(UsedBytes(pFrom));
    if (!pCopy) {
        return nullptr;
    }
    if (!AppendAll(&pCopy, pFrom)) {
        VLIBCSzListFree(pCopy);
        return nullptr;
    }
    VLIBCSzListSort(pCopy, sortMode);
    return pCopy;
}

// Adds to an unsorted result the items of pB missing from it, by cmpMode.
// For a new result pA is the first list and only what was added from index
// `added` on is searched beside it; in place pA is NULL and the result
// itself is the first list.
bool AppendMissing(VLIBC_SZ_LIST **ppResult, int added, const VLIBC_SZ_LIST *pA, const VLIBC_SZ_LIST *pB, int cmpMode)
{
    for (int j = 0; j < pB->count; ++j) {
        if (ItemEmpty(pB, j)) {
            continue;
        }
        const char *szB = ItemText(pB, j);
        if ((pA && Has(pA, szB, cmpMode)) || Has(*ppResult, szB, cmpMode, added)) {
            continue;
        }
        if (VLIBCSzListPush(ppResult, szB) < 0) {
            return false;
        }
    }
    return true;
}

// Adds to a result the items of pA that do not occur in the sorted pB.
bool AppendNotIn(VLIBC_SZ_LIST **ppResult, const VLIBC_SZ_LIST *pA, const VLIBC_SZ_LIST *pB)
{
    for (int i = 0; i < pA->count; ++i) {
        if (!ItemEmpty(pA, i) && !Has(pB, ItemText(pA, i), pB->sortMode) &&
            VLIBCSzListPush(ppResult, ItemText(pA, i)) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

VLIBC_SZ_LIST *VLIBCSzListOr(VLIBC_SZ_LIST **ppList, const VLIBC_SZ_LIST *pOther, int flags)
{
    if (!ppList || !*ppList || !pOther ||
        (IsSorted((*ppList)->sortMode) && IsSorted(pOther->sortMode) && (*ppList)->sortMode != pOther->sortMode)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    const bool fresh = flags == VLIBC_SZ_LIST_NEW;
    const int aMode = (*ppList)->sortMode;
    const int bMode = pOther->sortMode;

    // Sorted results are merged into a new block; in place, it then takes
    // the first list's place.
    if (IsSorted(aMode) && (IsSorted(bMode) || !fresh)) {
        VLIBC_SZ_LIST *pScratch = nullptr;
        if (!IsSorted(bMode)) {
            pScratch = SortedCopy(pOther, aMode);
            if (!pScratch) {
                return nullptr;
            }
        }
        VLIBC_SZ_LIST *pResult = MergeSorted(*ppList, pScratch ? pScratch : pOther, aMode);
        VLIBCSzListFree(pScratch);
        if (!pResult || fresh) {
            return pResult;
        }
        VLIBCSzListFree(*ppList);
        *ppList = pResult;
        return pResult;
    }

    VLIBC_SZ_LIST *pResult = nullptr;
    if (fresh) {
        pResult = AllocResult(UsedBytes(*ppList) + UsedBytes(pOther));
        if (!pResult) {
            return nullptr;
        }
    } else {
        pResult = VLIBCSzListCompact(*ppList);
    }
    bool ok = true;
    if (IsSorted(bMode)) {
        // The other list's order decides membership; its items all go in,
        // behind (in place) or in front of (new list) the first's own.
        if (fresh) {
            ok = AppendAll(&pResult, pOther) && AppendNotIn(&pResult, *ppList, pOther);
        } else {
            int kept = 0;
            for (int i = 0; i < pResult->count; ++i) {
                if (!Has(pOther, ItemText(pResult, i), bMode)) {
                    pResult->items[kept++] = pResult->items[i];
                }
            }
            pResult->bytesFree += 4 * (pResult->count - kept);
            pResult->count = kept;
            ok = AppendAll(&pResult, pOther);
        }
    } else {
        // Both unsorted, or a new list from a sorted first one: the first's
        // items in order, then the other's missing ones in the other's order.
        const int cmpMode = IsSorted(aMode) ? aMode : VLIBC_SZ_LIST_SORT_BYTE;
        if (fresh) {
            ok = AppendAll(&pResult, *ppList) && AppendMissing(&pResult, pResult->count, *ppList, pOther, cmpMode);
        } else {
            ok = AppendMissing(&pResult, 0, nullptr, pOther, cmpMode);
        }
    }
    if (fresh) {
        if (!ok) {
            VLIBCSzListFree(pResult);
            return nullptr;
        }
        return pResult;
    }
    *ppList = pResult;
    return ok ? pResult : nullptr;
}
