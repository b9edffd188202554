// Writing the system partitions or the data partition of a layout.
#include <string>
#include <vector>

#include "partition_int.h"
#include "vexa/ha.h"
#include "vexa/partition.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"

namespace {

using storage::internal::kPartitionTool;
using storage::internal::PartitionToolWrite;
using storage::internal::PartitionTypeText;

constexpr int kDataPartition = 3;

// Partitions 1 and 2 after a fresh MS-DOS signature. Each step must work:
// partition 2 written behind a missing partition 1 is no system layout.
int WriteSystem(const char *szDisk, const PARTITION_LAYOUT &row, const int (&types)[3])
{
    if (VEXAPartitionTableAdd(szDisk) != 0) {
        VLIBC_LOG("Failed to partition disk %s, err=%d", szDisk, -1);
        return -1;
    }
    if (PartitionToolWrite({kPartitionTool, "-N1", "-uS", "-q", "-f", "-j" + std::to_string(row.part[0].start),
                            "-z" + std::to_string(row.size1), "-t" + PartitionTypeText(types[0]), "-F", szDisk}) != 0) {
        return -1;
    }
    return PartitionToolWrite({kPartitionTool, "-N2", "-uS", "-q", "-f", "-j0", "-z" + std::to_string(row.size2),
                               "-t" + PartitionTypeText(types[1]), "-F", szDisk});
}

// Partition 3 after the layout's gap: as large as high availability wants
// it when it wants a size, else to the end of the disk.
int WriteData(const char *szDisk, const PARTITION_LAYOUT &row, int type)
{
    const uint64_t haSize = VEXAHAIsRunning() == 1 ? VEXAHAGetPartitionSize(szDisk, kDataPartition) : 0;
    const std::string size = haSize != 0 ? "-z" + std::to_string(haSize) : std::string("-z-1");
    // No disk of this system is on a SAS transport, whose extra option the
    // tool would take before "-uS".
    return PartitionToolWrite({kPartitionTool, "-N" + std::to_string(kDataPartition), "-uS", "-q", "-f",
                               "-j" + std::to_string(row.gap), size, "-t" + PartitionTypeText(type), "-F", szDisk});
}

} // namespace

int VEXAPartitionCreate(const char *szDisk, int flags, const int *piVersion)
{
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(0 != (flags & (PARTITION_CREATE_SYSTEM | PARTITION_CREATE_DATA)), -1);

    int version = 0;
    if (piVersion) {
        version = *piVersion;
    } else if (VEXAPartitionLayoutGet(&version) != 0) {
        VLIBC_LOG("Failed to get partition version");
        return -1;
    }
    const int raid = VLIBCConfSupportRaid() ? 1 : 0;
    const int index = VEXAPartitionLayoutIndexGet(version, raid);
    if (index < 0) {
        VLIBC_LOG("Failed to get partition layout: version=%d", version);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    const PARTITION_LAYOUT &row = gPartitionLayoutTable[index];
    const int types[3] = {raid ? 0xfd : 0x83, raid ? 0xfd : 0x82, raid ? 0xfd : 0x83};

    // Both asked: the system partitions first, since their MS-DOS signature
    // starts the table afresh.
    if ((flags & PARTITION_CREATE_SYSTEM) && WriteSystem(szDisk, row, types) != 0) {
        return -1;
    }
    if ((flags & PARTITION_CREATE_DATA) && WriteData(szDisk, row, types[2]) != 0) {
        return -1;
    }
    return 0;
}
