// Closing the group caches.
#include "group_int.h"
#include "vexa/group.h"

void VEXAGroupDbClose(VEXA_GROUP_DB *pdbGroup)
{
    shares::internal::CloseCacheRecord(shares::internal::kGroupCacheSet, pdbGroup);
}
