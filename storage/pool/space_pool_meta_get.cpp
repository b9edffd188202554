// One lookup in a pool's meta store, opened for it.
#include <fcntl.h>

#include "vexa/pool.h"
#include "vlibc/log.h"

// Opens the pool's meta store read-only for one lookup and closes it again. A key asks for its
// value and a value for its key; when both are given, the key decides and the value is ignored.
// The result is 1 when found, 0 when not, -1 on failure.
int VEXASpacePoolMetaGet(const char *szVgPath, const POOL_META_QUERY *pQuery, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szVgPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pQuery, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    // An empty query counts as not found: the store is not opened and szBuf is left as it was.
    if (!pQuery->szKey && !pQuery->szValue) {
        return 0;
    }
    POOL_META_HANDLE handle{};
    POOL_META_OPERATOR ops{};
    if (VEXASpacePoolMetaOpen(szVgPath, O_RDONLY, &handle, &ops) != 0) {
        VLIBC_LOG("Failed to read meta operator: %s", szVgPath);
        return -1;
    }
    int ret = 0;
    if (pQuery->szKey) {
        ret = ops.Get(&handle, pQuery->szKey, szBuf, cbBuf);
        if (ret < 0) {
            VLIBC_LOG("Failed to get meta: %s (key: %s)", szVgPath, pQuery->szKey);
        }
    } else {
        ret = ops.KeyGet(&handle, pQuery->szValue, szBuf, cbBuf);
        if (ret < 0) {
            VLIBC_LOG("Failed to get meta: %s (value: %s)", szVgPath, pQuery->szValue);
        }
    }
    VEXASpacePoolMetaClose(&handle);
    return ret;
}
