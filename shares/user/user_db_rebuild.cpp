// Rebuilding the user caches whole.
#include "user_int.h"
#include "vexa/user.h"

using namespace shares::internal;

int VEXAUserDbRebuild(void)
{
    return RebuildCacheSet(kUserCacheSet);
}

int VEXAUserSecretDbRebuild(void)
{
    return RebuildCacheSet(kUserSecretCacheSet);
}
