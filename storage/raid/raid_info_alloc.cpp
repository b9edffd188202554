// The array record.
#include <cstdlib>

#include "raid_int.h"

// Creates zeroed array records and releases them with their member lists. Zeroing leaves pDisks
// null, so a record can be freed before it is filled.
RAID_INFO *VEXARaidInfoAlloc(void)
{
    RAID_INFO *pInfo = static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO)));
    if (!pInfo) {
        VLIBC_LOG("Failed to alloc node name, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return pInfo;
}

void VEXARaidInfoFree(RAID_INFO *pInfo)
{
    if (!pInfo) {
        return;
    }
    VEXARaidDiskListFree(pInfo->pDisks);
    std::free(pInfo);
}
