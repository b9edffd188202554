// The room a space keeps beside an array's component size.
#include "raid_int.h"

uint64_t VEXARaidReservedSizeGet(const RAID_INFO *pInfo)
{
    (void)pInfo;
    return 65536;
}
