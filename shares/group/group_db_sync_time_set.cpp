// Remembering the sources' times in the group caches.
#include <ctime>

#include "group_int.h"
#include "vexa/group.h"
#include "vlibc/log.h"

// Stamps the cache with the sources' present times without reloading its entries, which must
// therefore already match; a failed read stores nothing.
int VEXAGroupDbSyncTimeSet(VEXA_GROUP_DB *pdbGroup)
{
    using namespace shares::internal;
    VLIBC_CHECK_ARG(((void *)0) != pdbGroup, -1);
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kGroupCacheSet, times) != 0) {
        return -1;
    }
    return StoreSourceTimes(kGroupCacheSet, pdbGroup, times);
}
