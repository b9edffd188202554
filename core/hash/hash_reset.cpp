// Emptying a table for reuse: shape kept, every used slot left as deleted.
#include "hash_int.h"

using namespace core::internal;

VLIBC_SZ_HASH *VLIBCSzHashReset(VLIBC_SZ_HASH *pHash)
{
    if (!pHash) {
        return nullptr;
    }
    for (int slot = 0; slot < pHash->slotCount; ++slot) {
        pHash->slots[slot].key = 0;
    }
    pHash->pairCount = 0;
    pHash->areaFree = pHash->areaSize;
    pHash->areaNext = static_cast<int>(AreaStart(pHash->slotCount));
    return pHash;
}
