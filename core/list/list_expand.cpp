// Growth: the block doubles until the bytes asked for fit, and the live
// strings are repacked in item order, which also reclaims the bytes of
// removed and replaced strings.
#include <climits>
#include <cstdlib>

#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCSzListExpand(VLIBC_SZ_LIST **ppList, int64_t cbNeed)
{
    const VLIBC_SZ_LIST *pOld = *ppList;
    int64_t cbLive = 0;
    for (int i = 0; i < pOld->count; ++i) {
        cbLive += 4;
        if (!ItemEmpty(pOld, i)) {
            cbLive += static_cast<int64_t>(std::strlen(ItemText(pOld, i))) + 1;
        }
    }
    // Offsets are 32 bits wide: a block beyond INT_MAX bytes cannot be
    // described, so such a need is an allocation failure, not a wrap.
    int64_t cbBlock = pOld->blockSize;
    do {
        cbBlock *= 2;
        if (cbBlock > INT_MAX) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    } while (cbBlock - VLIBC_SZ_LIST_HEADER_BYTES - cbLive < cbNeed);

    auto *pNew = static_cast<VLIBC_SZ_LIST *>(std::calloc(1, static_cast<size_t>(cbBlock)));
    if (!pNew) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    InitBlock(pNew, static_cast<int>(cbBlock), pOld->sortMode);
    pNew->count = pOld->count;
    for (int i = 0; i < pOld->count; ++i) {
        if (ItemEmpty(pOld, i)) {
            pNew->items[i] = pNew->emptyItem;
            continue;
        }
        const char *szItem = ItemText(pOld, i);
        const int cb = static_cast<int>(std::strlen(szItem)) + 1;
        pNew->areaLow -= cb;
        std::memcpy(Text(pNew, pNew->areaLow), szItem, static_cast<size_t>(cb));
        pNew->items[i] = pNew->areaLow;
    }
    pNew->bytesFree = static_cast<int>(cbBlock - VLIBC_SZ_LIST_HEADER_BYTES - cbLive);
    std::free(*ppList);
    *ppList = pNew;
    return 0;
}
