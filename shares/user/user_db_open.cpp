// Opening the user caches current.
#include "user_int.h"
#include "vexa/user.h"

using namespace shares::internal;

// Opens a user cache set through OpenCurrentCacheRecord, which rebuilds a missing, damaged or
// stale set before returning its record.
VEXA_USER_DB *VEXAUserDbOpen(void)
{
    return static_cast<VEXA_USER_DB *>(OpenCurrentCacheRecord(kUserCacheSet));
}

VEXA_USER_SECRET_DB *VEXAUserSecretDbOpen(void)
{
    return static_cast<VEXA_USER_SECRET_DB *>(OpenCurrentCacheRecord(kUserSecretCacheSet));
}
