// The table of interface counters and its release.
#include <cstdlib>

#include "net_int.h"
#include "vlibc/log.h"

// Allocates a zeroed table of counter rows, each marked valid, which the caller later hands to
// VLIBNetStatFree.
VEXA_NET_STAT *VLIBNetStatInit(int nItem)
{
    VLIBC_CHECK_ARG(0 != nItem, nullptr);
    VLIBC_CHECK_ARG(0 < nItem, nullptr);
    auto *table = static_cast<VEXA_NET_STAT *>(calloc(static_cast<size_t>(nItem), sizeof(VEXA_NET_STAT)));
    if (!table) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    for (int i = 0; i < nItem; ++i) {
        table[i].valid = 1;
    }
    return table;
}

void VLIBNetStatFree(VEXA_NET_STAT *pStat)
{
    // free does nothing on null, so the result of a failed VLIBNetStatInit may be passed too.
    free(pStat);
}
