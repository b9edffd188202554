// Making and releasing a string hash.
#include <climits>
#include <cstdlib>

#include "hash_int.h"
#include "vlibc/log.h"

// Makes a table whose string area is at least the minimum; slots and strings share one block,
// freed together.
VLIBC_SZ_HASH *VLIBCSzHashAlloc(int cbArea)
{
    return VLIBCSzHashAllocator(VLIBC_SZ_HASH_FIRST_SLOTS,
                                cbArea < VLIBC_SZ_HASH_MIN_AREA ? VLIBC_SZ_HASH_MIN_AREA : cbArea);
}

void VLIBCSzHashFree(VLIBC_SZ_HASH *pHash)
{
    std::free(pHash);
}
