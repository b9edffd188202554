// Rebuilding the group caches whole.
#include "group_int.h"
#include "vexa/group.h"

int VEXAGroupDbRebuild(void)
{
    return shares::internal::RebuildCacheSet(shares::internal::kGroupCacheSet);
}
