// Closing the user caches.
#include "user_int.h"
#include "vexa/user.h"

using namespace shares::internal;

// Passes a handle record to CloseCacheRecord with its own cache set; NULL is allowed.
void VEXAUserDbClose(VEXA_USER_DB *pdbUser)
{
    CloseCacheRecord(kUserCacheSet, pdbUser);
}

void VEXAUserSecretDbClose(VEXA_USER_SECRET_DB *pdbSecret)
{
    CloseCacheRecord(kUserSecretCacheSet, pdbSecret);
}
