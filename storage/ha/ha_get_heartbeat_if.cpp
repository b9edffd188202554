// The heartbeat network interface of the HA pair.
#include "ha_int.h"

int HAGetHeartbeatIF(char *szIfname, int cbIfname)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_GET_HEARTBEAT_IF>("HAGetHeartbeatIF", -1, szIfname, cbIfname);
}
