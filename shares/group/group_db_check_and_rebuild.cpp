// Keeping an open group cache current.
#include "group_int.h"
#include "vexa/group.h"
#include "vlibc/log.h"

// The handle is written back even when the check fails, so callers must go on with *ppdbGroup, not
// an earlier copy of it.
int VEXAGroupDbCheckAndRebuild(VEXA_GROUP_DB **ppdbGroup)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbGroup, -1);
    VLIBC_CHECK_ARG(NULL != *ppdbGroup, -1);
    void *record = *ppdbGroup;
    const int rc = shares::internal::CheckAndRebuildCacheRecord(shares::internal::kGroupCacheSet, record);
    *ppdbGroup = static_cast<VEXA_GROUP_DB *>(record);
    return rc;
}
