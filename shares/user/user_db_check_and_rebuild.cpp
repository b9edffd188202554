// Keeping an open user cache current.
#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Both functions lend the caller's handle to the shared check, which after a rebuild closes the
// old record and puts a newly opened one in its place, so other copies of the old pointer must not
// be used afterwards.
int VEXAUserDbCheckAndRebuild(VEXA_USER_DB **ppdbUser)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbUser, -1);
    VLIBC_CHECK_ARG(NULL != *ppdbUser, -1);
    void *record = *ppdbUser;
    const int rc = CheckAndRebuildCacheRecord(kUserCacheSet, record);
    *ppdbUser = static_cast<VEXA_USER_DB *>(record);
    return rc;
}

int VEXAUserSecretDbCheckAndRebuild(VEXA_USER_SECRET_DB **ppdbSecret)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbSecret, -1);
    VLIBC_CHECK_ARG(NULL != *ppdbSecret, -1);
    void *record = *ppdbSecret;
    const int rc = CheckAndRebuildCacheRecord(kUserSecretCacheSet, record);
    *ppdbSecret = static_cast<VEXA_USER_SECRET_DB *>(record);
    return rc;
}
