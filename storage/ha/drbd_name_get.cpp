// The DRBD device the library keeps over a space.
#include "ha_int.h"

int VEXADrbdNameGet(const SPACE_INFO *pSpace, char *szDevice, int cbDevice)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_DRBD_NAME_GET>("VEXADrbdNameGet", -1, pSpace, szDevice, cbDevice);
}
