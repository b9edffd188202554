// Intersection: the first list's items that occur in the other, in the
// first's order, kept in the first list or copied into a new one.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// How many times item i of pA goes into the result: 0 or 1, except that a
// new list against an unsorted other repeats it once per equal item there.
// *pj is the merge position in pB when both lists are sorted.
int Copies(const VLIBC_SZ_LIST *pA, int i, const VLIBC_SZ_LIST *pB, bool fresh, int *pj)
{
    const char *szA = ItemText(pA, i);
    if (IsSorted(pA->sortMode) && IsSorted(pB->sortMode)) {
        while (*pj < pB->count) {
            if (ItemEmpty(pB, *pj)) {
                ++*pj;
                continue;
            }
            const int order = ModeCmp(pA->sortMode, szA, ItemText(pB, *pj));
            if (order <= 0) {
                return order == 0 ? 1 : 0;
            }
            ++*pj;
        }
        return 0;
    }
    if (IsSorted(pB->sortMode)) {
        return Has(pB, szA, pB->sortMode) ? 1 : 0;
    }
    int copies = 0;
    for (int j = 0; j < pB->count; ++j) {
        if (!ItemEmpty(pB, j) && std::strcmp(ItemText(pB, j), szA) == 0) {
            if (!fresh) {
                return 1;
            }
            ++copies;
        }
    }
    return copies;
}

} // namespace

VLIBC_SZ_LIST *VLIBCSzListAnd(VLIBC_SZ_LIST *pList, const VLIBC_SZ_LIST *pOther, int flags)
{
    if (!pList || !pOther ||
        (IsSorted(pList->sortMode) && IsSorted(pOther->sortMode) && pList->sortMode != pOther->sortMode)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    int j = 0;
    if (flags != VLIBC_SZ_LIST_NEW) {
        VLIBCSzListCompact(pList);
        int kept = 0;
        for (int i = 0; i < pList->count; ++i) {
            if (Copies(pList, i, pOther, false, &j) > 0) {
                pList->items[kept++] = pList->items[i];
            }
        }
        pList->bytesFree += 4 * (pList->count - kept);
        pList->count = kept;
        return pList;
    }

    VLIBC_SZ_LIST *pResult = AllocResult(UsedBytes(pList));
    if (!pResult) {
        return nullptr;
    }
    for (int i = 0; i < pList->count; ++i) {
        if (ItemEmpty(pList, i)) {
            continue;
        }
        for (int n = Copies(pList, i, pOther, true, &j); n > 0; --n) {
            if (VLIBCSzListPush(&pResult, ItemText(pList, i)) < 0) {
                VLIBCSzListFree(pResult);
                return nullptr;
            }
        }
    }
    // Built in the first list's order, which a sorted pair keeps.
    if (IsSorted(pList->sortMode) && IsSorted(pOther->sortMode)) {
        pResult->sortMode = pList->sortMode;
    }
    return pResult;
}
