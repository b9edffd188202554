// Drops the commented-out keys of a section read into a hash.
#include "vexa/wins.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VLIBWinsTrimMarkElements(VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    // The keys are collected first, so removing entries does not disturb a walk over the hash
    // itself.
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!keys || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int removed = 0;
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        // An empty key starts with the terminator, so it matches neither mark and stays.
        if (key[0] == ';' || key[0] == '#') {
            VLIBCSzHashRemoveKey(pHash, key);
            ++removed;
        }
    }
    return removed;
}
