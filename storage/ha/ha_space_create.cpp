// Making the DRBD resource of a space over the device under it.
#include "ha_int.h"

int VEXAHASpaceCreate(const SPACE_INFO *pSpace, const char *szDevice)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_SPACE_CREATE>("VEXAHASpaceCreate", -1, pSpace, szDevice);
}
