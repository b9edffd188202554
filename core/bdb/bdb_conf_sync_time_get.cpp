// Reading the database's own sync time.
#include "bdb_int.h"
#include "vlibc/log.h"

int VLIBCBdbConfSyncTimeGet(VLIBC_BDB *pDb, void **ppData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != ppData, -1);
    void *value = nullptr;
    size_t cbValue = 0;
    if (VLIBCBdbGet(pDb, kBdbConfSyncTimeKey, kBdbConfSyncTimeKeyLen, &value, &cbValue) != 0) {
        VLIBCBdbDataFree(value);
        return -1;
    }
    // Any other length is not a time this layer wrote; reading part of it,
    // or past it, would give a made-up time.
    if (cbValue != kBdbTimeLen) {
        VLIBCBdbDataFree(value);
        VLIBC_LOG("sync time of %zu bytes, format error.", cbValue);
        VLIBC_ERR(0x4000);
        return -1;
    }
    *ppData = value;
    return 0;
}
