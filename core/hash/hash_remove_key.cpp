// Removal leaves the value offset in the slot as the deleted mark, so that
// keys stored further along the probe chain are still found.
#include "hash_int.h"

using namespace core::internal;

const char *VLIBCSzHashRemoveKey(VLIBC_SZ_HASH *pHash, const char *szKey)
{
    if (!pHash || !szKey) {
        return nullptr;
    }
    const int slot = VLIBCSzHashLookup(pHash, szKey);
    if (slot < 0) {
        return nullptr;
    }
    pHash->slots[slot].key = 0;
    --pHash->pairCount;
    return Text(pHash, pHash->slots[slot].value);
}
