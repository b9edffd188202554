// Removing one key from a pool's meta store, opened for it.
#include <fcntl.h>

#include "vexa/pool.h"
#include "vlibc/log.h"

// Opens the pool's meta store for a single deletion and passes on the operator's result: 1 when
// the key was removed, 0 when it was not there, -1 on failure. Read-write access is needed because
// both the slot and the header's count change.
int VEXASpacePoolMetaDelete(const char *szVgPath, const char *szKey)
{
    VLIBC_CHECK_ARG(((void *)0) != szVgPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    POOL_META_HANDLE handle{};
    POOL_META_OPERATOR ops{};
    if (VEXASpacePoolMetaOpen(szVgPath, O_RDWR, &handle, &ops) != 0) {
        VLIBC_LOG("Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    const int ret = ops.Delete(&handle, szKey);
    if (ret < 0) {
        VLIBC_LOG("Failed to get meta: %s (key: %s)", szVgPath, szKey);
    }
    VEXASpacePoolMetaClose(&handle);
    return ret;
}
