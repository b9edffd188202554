// Removing the DRBD resource of a space.
#include "ha_int.h"

int VEXAHASpaceDelete(const SPACE_INFO *pSpace)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_SPACE_DELETE>("VEXAHASpaceDelete", -1, pSpace);
}
