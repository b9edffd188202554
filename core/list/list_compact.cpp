// Drops the empty items that an insertion beyond the end left behind.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

VLIBC_SZ_LIST *VLIBCSzListCompact(VLIBC_SZ_LIST *pList)
{
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    int kept = 0;
    for (int i = 0; i < pList->count; ++i) {
        if (!ItemEmpty(pList, i)) {
            pList->items[kept++] = pList->items[i];
        }
    }
    pList->bytesFree += 4 * (pList->count - kept);
    pList->count = kept;
    return pList;
}
