// Whether a cache file is older than its source.
#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

int VEXAUserDbSyncTimeCompare(VLIBC_BDB *pDb, const char *szFile)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != szFile, -1);
    bool sourceFailed = false;
    return shares::internal::CompareSyncTime(pDb, szFile, &sourceFailed);
}
