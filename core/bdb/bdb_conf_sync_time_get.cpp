// Reading the database's own sync time.
#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace core::internal;

int VLIBCBdbConfSyncTimeGet(VLIBC_BDB *pDb, void **ppData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != ppData, -1);
    vlibc::Owned<void, VLIBCBdbDataFree> value;
    size_t cbValue = 0;
    if (VLIBCBdbGet(pDb, kConfSyncTimeKey, kConfSyncTimeKeyLen, value.ptr(), &cbValue) != 0) {
        return -1;
    }
    // Any other length is not a time this layer wrote; reading part of it,
    // or past it, would give a made-up time.
    if (cbValue != kTimeLen) {
        VLIBC_LOG("sync time of %zu bytes, format error.", cbValue);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    *ppData = value.release();
    return 0;
}
