// Opening the files of the group cache into a handle.
#include "group_int.h"
#include "vexa/group.h"
#include "vlibc/log.h"

int VEXAGroupDbOpenFromFiles(VEXA_GROUP_DB **ppdbGroup, int iFlags, const char *szSuffix)
{
    VLIBC_CHECK_ARG(((void *)0) != ppdbGroup, -1);
    void *record = *ppdbGroup;
    if (shares::internal::OpenCacheRecord(shares::internal::kGroupCacheSet, record, iFlags, szSuffix) != 0) {
        return -1;
    }
    *ppdbGroup = static_cast<VEXA_GROUP_DB *>(record);
    return 0;
}
