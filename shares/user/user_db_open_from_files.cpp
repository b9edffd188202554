// Opening the files of the user caches into a handle.
#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Opens a cache set under names with the given suffix and puts the new record in the caller's
// handle, whose old record is closed only on success.
int VEXAUserDbOpenFromFiles(VEXA_USER_DB **ppdbUser, int iFlags, const char *szSuffix)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbUser, -1);
    // OpenCacheRecord needs a void pointer it can replace, so a local one stands between it and
    // the caller's typed handle.
    void *record = *ppdbUser;
    if (OpenCacheRecord(kUserCacheSet, record, iFlags, szSuffix) != 0) {
        return -1;
    }
    *ppdbUser = static_cast<VEXA_USER_DB *>(record);
    return 0;
}

int VEXAUserSecretDbOpenFromFiles(VEXA_USER_SECRET_DB **ppdbSecret, int iFlags, const char *szSuffix)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbSecret, -1);
    void *record = *ppdbSecret;
    if (OpenCacheRecord(kUserSecretCacheSet, record, iFlags, szSuffix) != 0) {
        return -1;
    }
    *ppdbSecret = static_cast<VEXA_USER_SECRET_DB *>(record);
    return 0;
}
