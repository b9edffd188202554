// Reading a value; a missing key is an ordinary answer, not an error.
#include "hash_int.h"

using namespace core::internal;

const char *VLIBCSzHashGetValue(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    if (!pHash || !szKey) {
        return nullptr;
    }
    const int slot = VLIBCSzHashLookup(pHash, szKey);
    return slot < 0 ? nullptr : Text(pHash, pHash->slots[slot].value);
}
