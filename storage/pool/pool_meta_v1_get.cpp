// Looking up a pool meta store by key, or a key by its value.
#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace {

// The first live slot whose key (or value) equals szText gives the other
// field into the buffer: 1, 0 when none does, -1.
int Lookup(POOL_META_HANDLE *pHandle, const char *szText, bool byKey, char *szBuf, int cbBuf)
{
    using namespace storage::internal;
    char answer[POOL_META_FIELD_SIZE] = "";
    const int walked = PoolSlotsWalk(pHandle, [&](const PoolSlot &slot) {
        if (!slot.live || std::strcmp(byKey ? slot.key : slot.value, szText) != 0) {
            return false;
        }
        std::strcpy(answer, byKey ? slot.value : slot.key);
        return true;
    });
    if (walked != 1) {
        return walked;
    }
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", answer)) {
        // A cut LUN or LV name would name another one: the caller gets
        // nothing rather than a part.
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 1;
}

} // namespace

int PoolMetaV1Get(POOL_META_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    return Lookup(pHandle, szKey, true, szBuf, cbBuf);
}

int PoolMetaV1KeyGet(POOL_META_HANDLE *pHandle, const char *szValue, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    return Lookup(pHandle, szValue, false, szBuf, cbBuf);
}
