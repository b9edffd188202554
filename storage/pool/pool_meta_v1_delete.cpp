// Removing a key from a pool meta store.
#include <unistd.h>

#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/log.h"

int PoolMetaV1Delete(POOL_META_HANDLE *pHandle, const char *szKey)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);

    off_t at = -1;
    const int walked = PoolLiveSlotFind(pHandle, szKey, &at);
    if (walked != 1) {
        return walked;
    }
    if (lseek(pHandle->fd, at, SEEK_SET) != at) {
        VLIBC_LOG("failed to lseek meta (key: %s)", szKey);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (VEXASpacePoolMetaStrWrite(pHandle->fd, kPoolMetaFreeKey) != 0) {
        VLIBC_LOG("failed to delete meta (%s)", szKey);
        return -1;
    }
    // The slot is freed before the count is lowered: the other order would
    // drop the last live slot out of the range if the slot write failed. When
    // the header cannot be rewritten the key goes back, so that the store
    // stays as it was rather than one slot short of its count.
    if (PoolCountSet(pHandle, pHandle->header.count - 1) != 0) {
        if (lseek(pHandle->fd, at, SEEK_SET) == at) {
            VEXASpacePoolMetaStrWrite(pHandle->fd, szKey);
        }
        return -1;
    }
    return 1;
}
