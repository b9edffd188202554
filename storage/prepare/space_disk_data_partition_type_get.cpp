// Which data partitions the disks of a space get.
#include "prepare_int.h"

int VEXASpaceDiskDataPartitionTypeGet(int deviceType, int firstArrayNumber)
{
    // Arrays from 101 on are built from whole disks.
    constexpr int kFirstWholeDiskArray = 101;
    switch (deviceType) {
    case SPACE_DEVICE_HIGH_ARRAYS:
        return SPACE_DATA_PARTITION_NONE;
    case SPACE_DEVICE_MIXED_ARRAYS:
        if (firstArrayNumber < 0) {
            VLIBC_LOG("Failed to decide data partition layout type: errno=no RAID info");
            return -1;
        }
        return firstArrayNumber >= kFirstWholeDiskArray ? SPACE_DATA_PARTITION_NONE : SPACE_DATA_PARTITION_SINGLE;
    case SPACE_DEVICE_MULTI_ARRAY:
        return SPACE_DATA_PARTITION_LOGICAL;
    default:
        return SPACE_DATA_PARTITION_SINGLE;
    }
}
