// Writing out the library's HA disk configuration.
#include "ha_int.h"

int VEXAHADumpDiskConf(void *pReserved)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_DUMP_DISK_CONF>("VEXAHADumpDiskConf", -1, pReserved);
}
