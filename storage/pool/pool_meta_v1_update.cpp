// Changing the value of a key of a pool meta store.
#include <unistd.h>

#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/log.h"

// Replaces the value of an existing key in place, leaving its slot, its key and the header's count
// as they are. It returns 1 when the value was written, 0 when no live slot has the key, and -1 on
// failure; it does not add keys.
int PoolMetaV1Update(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(POOL_META_FIELD_SIZE > std::strlen(szValue), -1);

    off_t at = -1;
    const int walked = PoolLiveSlotFind(pHandle, szKey, &at);
    if (walked != 1) {
        return walked;
    }
    // The value field follows the key field, one field size into the slot.
    if (lseek(pHandle->fd, at + POOL_META_FIELD_SIZE, SEEK_SET) < 0) {
        VLIBC_LOG("failed to lseek meta (%s,%s)", szKey, szValue);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (VEXASpacePoolMetaStrWrite(pHandle->fd, szValue) != 0) {
        VLIBC_LOG("failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return 1;
}
