// Every live key and value of a pool meta store.
#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/log.h"

// Copies the live pairs of the store into the caller's hash, which must already exist. Pairs added
// before a failure stay in it.
int PoolMetaV1Enum(POOL_META_HANDLE *pHandle, VLIBC_SZ_HASH **ppHash)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);
    bool failed = false;
    const int walked = PoolSlotsWalk(pHandle, [&](const PoolSlot &slot) {
        if (slot.live && VLIBCSzHashSetValue(ppHash, slot.key, slot.value) < 0) {
            failed = true;
            return true;
        }
        return false;
    });
    // A visitor that stops makes the walk return 1, not a negative number, so the flag is what
    // reports a failed insertion.
    if (walked < 0 || failed) {
        return -1;
    }
    return 0;
}
