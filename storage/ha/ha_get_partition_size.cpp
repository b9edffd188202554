// The size HA imposes on a partition of a disk.
#include "ha_int.h"

uint64_t VEXAHAGetPartitionSize(const char *szPath, int iPartNum)
{
    using namespace storage::internal;
    return HaProxyCall<VEXA_HA_GET_PARTITION_SIZE>("VEXAHAGetPartitionSize", uint64_t{0}, szPath, iPartNum);
}
