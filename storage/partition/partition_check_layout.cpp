// Recognising the layout version of one disk by its system partitions.
#include <cstring>

#include "partition_int.h"
#include "vexa/partition.h"
#include "vlibc/log.h"

namespace {

// Reads a partition as the layout table records it; false when the disk
// has no such partition.
bool ReadPartition(const char *szDisk, int iPartNum, PARTITION_CONFIG *pConfig)
{
    uint64_t start = 0;
    int type = 0;
    const long long size = RCPartitionConfigs(iPartNum, szDisk, &start, &type);
    if (size < 0) {
        VLIBC_LOG_DEBUG("%s: dont contain partition [%d]", szDisk, iPartNum);
        return false;
    }
    std::memset(pConfig, 0, sizeof(*pConfig));
    pConfig->start = start;
    pConfig->size = static_cast<uint64_t>(size);
    pConfig->type = type;
    return true;
}

} // namespace

namespace storage::internal {

int PartitionLayoutMatch(const PARTITION_CONFIG (&parts)[2], int blRaid, int buildin, int *piVersion)
{
    for (const PARTITION_LAYOUT &row : gPartitionLayoutTable) {
        if (row.raid == blRaid && row.buildinStorage == buildin && std::memcmp(row.part, parts, sizeof(parts)) == 0) {
            *piVersion = row.version;
            return 1;
        }
    }
    return 0;
}

} // namespace storage::internal

int VEXAPartitionCheckLayout(const char *szDisk, int blRaid, int *piVersion)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, 0);
    VLIBC_CHECK_ARG(((void *)0) != piVersion, 0);

    PARTITION_CONFIG parts[2];
    if (!ReadPartition(szDisk, 1, &parts[0]) || !ReadPartition(szDisk, 2, &parts[1])) {
        return 0;
    }
    return PartitionLayoutMatch(parts, blRaid, PartitionBuildinStorage(), piVersion);
}
