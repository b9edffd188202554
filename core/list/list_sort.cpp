// The two orders of a sorted list, and sorting an unsorted one.
#include <algorithm>

#include "list_int.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

using namespace core::internal;

// Only the sign of strcmp: its raw result can be -2, which the searches
// would take for a failed collation.
int VLIBCSzListCmp(const char *szA, const char *szB)
{
    const int result = std::strcmp(szA, szB);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The collation cannot order text that is not UTF-8, and a sort or a binary
// search needs a total order: such text sorts after every valid name, in
// byte order among itself.
int VLIBCSzListCaseCmp(const char *szA, const char *szB)
{
    const int result = VLIBCUnicodeUTF8StrCaseCmp(szA, szB);
    if (result != -2) {
        return result;
    }
    const bool aValid = vlibc::Utf8Valid(szA);
    const bool bValid = vlibc::Utf8Valid(szB);
    if (aValid != bValid) {
        return aValid ? -1 : 1;
    }
    const int bytes = std::strcmp(szA, szB);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

void core::internal::SortItems(VLIBC_SZ_LIST *pList, int sortMode)
{
    // Stable, so that items the order holds equal ("abc" and "ABC" in the
    // caseless order) keep the order they were added in.
    std::stable_sort(pList->items, pList->items + pList->count,
                     [pList, sortMode](int a, int b) { return ModeCmp(sortMode, Text(pList, a), Text(pList, b)) < 0; });
}

void VLIBCSzListSort(VLIBC_SZ_LIST *pList, int sortMode)
{
    if (!pList || (sortMode != VLIBC_SZ_LIST_UNSORTED && sortMode != VLIBC_SZ_LIST_SORT_BYTE &&
                   sortMode != VLIBC_SZ_LIST_SORT_CASE)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return;
    }
    // A list that already has an order only takes the new mode value: mode 0
    // keeps the present order, and a sorted list is never reordered.
    if (pList->sortMode == VLIBC_SZ_LIST_UNSORTED && sortMode != VLIBC_SZ_LIST_UNSORTED) {
        VLIBCSzListCompact(pList);
        SortItems(pList, sortMode);
    }
    pList->sortMode = sortMode;
}
