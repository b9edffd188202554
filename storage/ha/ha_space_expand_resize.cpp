// Growing the DRBD resource of a space to the device under it.
#include "ha_int.h"

int VEXAHASpaceExpandResize(const SPACE_INFO *pSpace, const char *szDevice)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_SPACE_EXPAND_RESIZE>("VEXAHASpaceExpandResize", -1, pSpace, szDevice);
}
