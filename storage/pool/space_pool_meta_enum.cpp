// Every key and value of a pool's meta store, opened for this one read.
#include <fcntl.h>

#include "vexa/pool.h"
#include "vlibc/log.h"

int VEXASpacePoolMetaEnum(const char *szVgPath, VLIBC_SZ_HASH **ppHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szVgPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    POOL_META_HANDLE handle{};
    POOL_META_OPERATOR ops{};
    if (VEXASpacePoolMetaOpen(szVgPath, O_RDONLY, &handle, &ops) != 0) {
        VLIBC_LOG("Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    const int ret = ops.Enum(&handle, ppHash);
    VEXASpacePoolMetaClose(&handle);
    if (ret != 0) {
        VLIBC_LOG("Failed to enum meta from %s", szVgPath);
        return -1;
    }
    return 0;
}
