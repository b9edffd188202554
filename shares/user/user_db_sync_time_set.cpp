// Remembering the sources' times in the user caches.
#include <ctime>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Reads the modification times of a set's sources, then stores them in the open cache files of the
// same set. Both functions return -1 when a time cannot be read, before anything is stored.
int VEXAUserDbSyncTimeSet(VEXA_USER_DB *pdbUser)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbUser, -1);
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kUserCacheSet, times) != 0) {
        return -1;
    }
    return StoreSourceTimes(kUserCacheSet, pdbUser, times);
}

int VEXAUserSecretDbSyncTimeSet(VEXA_USER_SECRET_DB *pdbSecret)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbSecret, -1);
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kUserSecretCacheSet, times) != 0) {
        return -1;
    }
    return StoreSourceTimes(kUserSecretCacheSet, pdbSecret, times);
}
