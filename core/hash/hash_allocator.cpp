// A zeroed table of an exact shape: every slot empty, the whole area free.
#include <climits>
#include <cstdlib>

#include "hash_int.h"
#include "vlibc/log.h"

using namespace core::internal;

VLIBC_SZ_HASH *VLIBCSzHashAllocator(int cSlot, int cbArea)
{
    // One slot cannot grow (four times one, less five, is no size), and a
    // negative area is no size either.
    if (cSlot < 2 || cbArea < 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    const int64_t cbBlock = AreaStart(cSlot) + cbArea;
    if (cbBlock > INT_MAX) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    auto *pHash = static_cast<VLIBC_SZ_HASH *>(std::calloc(1, static_cast<size_t>(cbBlock)));
    if (!pHash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pHash->areaSize = cbArea;
    pHash->areaFree = cbArea;
    pHash->slotCount = cSlot;
    pHash->pairCount = 0;
    pHash->areaNext = static_cast<int>(AreaStart(cSlot));
    return pHash;
}
