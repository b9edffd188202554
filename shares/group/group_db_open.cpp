// Opening the group caches current.
#include "group_int.h"
#include "vexa/group.h"

VEXA_GROUP_DB *VEXAGroupDbOpen(void)
{
    return static_cast<VEXA_GROUP_DB *>(shares::internal::OpenCurrentCacheRecord(shares::internal::kGroupCacheSet));
}
