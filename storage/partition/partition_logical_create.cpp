// Writing one logical partition (5 and up) of the flexible data layout,
// with the extended partition 3 that holds them on an MS-DOS disk.
#include <string>
#include <vector>

#include "partition_int.h"
#include "vexa/disk.h"
#include "vexa/ha.h"
#include "vexa/partition.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

namespace storage::internal {

// The sectors at the start of a disk that a layout version keeps before its
// data area (the end of the gap before it).
struct ReservedSectors {
    int version;
    uint64_t sectors;
};
constexpr ReservedSectors kReserved[] = {
    {1, 2634660}, {2, 6281415}, {3, 9437184}, {4, 9437184}, {5, 9437184}, {6, 9430155}, {0, 0},
};
constexpr uint64_t kReservedOther = 0x900000;

uint64_t PartitionReservedSectors(int version)
{
    for (const ReservedSectors *p = kReserved; p->version != 0; ++p) {
        if (p->version == version) {
            return p->sectors;
        }
    }
    return kReservedOther;
}

} // namespace storage::internal

namespace {

using namespace storage::internal;

constexpr int kFirstLogical = 5;
constexpr int kExtendedPartition = 3;
// Sectors between one partition's start and the next one's data.
constexpr uint64_t kLogicalGap = 16096;
constexpr uint64_t kCylinder = 16065;
constexpr uint64_t kExtendedAlign = 32;

// The extended partition over the rest of the disk after the reserved
// sectors, in whole cylinders and then in whole blocks of 32 sectors.
int WriteExtended(const char *szDisk, int version, const PARTITION_LAYOUT &row)
{
    uint64_t diskSize = 0;
    const int ret = VEXADiskSizeGet(szDisk, &diskSize);
    if (ret != 1) {
        VLIBC_LOG("failed to get disk size: %s, ret = %d", szDisk, ret);
        return -1;
    }
    const uint64_t reserved = PartitionReservedSectors(version);
    const uint64_t rest = diskSize > reserved ? diskSize - reserved : 0;
    const uint64_t size = rest / kCylinder * kCylinder / kExtendedAlign * kExtendedAlign;
    if (size == 0) {
        VLIBC_LOG("Failed to get ext partition size [%s], size=%llu", szDisk, static_cast<unsigned long long>(size));
        VLIBC_ERR(VLIBC_ERR_NO_SPACE);
        return -1;
    }
    VLIBC_LOG_DEBUG("disk %s, size: %llu, reserved: %llu, after cylin: %llu", szDisk,
                    static_cast<unsigned long long>(diskSize), static_cast<unsigned long long>(reserved),
                    static_cast<unsigned long long>(size));
    const std::vector<std::string> argv = {
        kPartitionTool, "-N3", "-E",  "-uS", "-q", "-f", "-j" + std::to_string(row.gap), "-z" + std::to_string(size),
        "-tf",          "-F",  szDisk};
    return PartitionToolWrite(argv);
}

} // namespace

int VEXAPartitionLogicalCreate(const char *szDisk, const int *piVersion, int iPartNum, uint64_t ullSize, int iType)
{
    if (!szDisk || !piVersion || iPartNum < kFirstLogical) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int version = *piVersion;
    VLIBC_LOG("partition layout: %d", version);
    const int index = VEXAPartitionLayoutIndexGet(version, VLIBCConfSupportRaid() ? 1 : 0);
    if (index < 0) {
        VLIBC_LOG("Failed to get partition layout: version=%d", version);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    const PARTITION_LAYOUT &row = gPartitionLayoutTable[index];
    int table = 0;
    if (VEXAPartitionTableTypeGet(szDisk, &table) != 0) {
        VLIBC_LOG("Failed to get partition layout of '%s'", szDisk);
        return -1;
    }

    int previous = iPartNum - 1;
    if (iPartNum == kFirstLogical) {
        if (table == PARTITION_TABLE_MSDOS) {
            previous = kExtendedPartition;
        } else if (table == PARTITION_TABLE_GPT) {
            previous = 2;
        } else {
            VLIBC_LOG("bad partition type: %d", table);
            VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
            return -1;
        }
        // The first logical partition starts a new data area: whatever was
        // there must be gone before the new partitions are written over it.
        if (VEXAPartitionClean(szDisk, PARTITION_CLEAN_DATA) != 0) {
            return -1;
        }
        if (table == PARTITION_TABLE_MSDOS && WriteExtended(szDisk, version, row) != 0) {
            return -1;
        }
    }
    uint64_t start = 0;
    const long long size = RCPartitionConfigs(previous, szDisk, &start, nullptr);
    if (size < 0) {
        VLIBC_LOG("Failed to RCPartitionConfigs: %d", previous);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    uint64_t offset = start + kLogicalGap;
    if (iPartNum == kFirstLogical && table == PARTITION_TABLE_GPT) {
        offset += row.gap + static_cast<uint64_t>(size);
    } else if (iPartNum > kFirstLogical) {
        offset += static_cast<uint64_t>(size);
    }

    const uint64_t haSize = VEXAHAIsRunning() == 1 ? VEXAHAGetPartitionSize(szDisk, 2) : 0;
    const uint64_t wanted = haSize != 0 ? haSize : ullSize;
    const std::string sizeText = wanted != 0 ? std::to_string(wanted) : std::string("-1");
    const std::vector<std::string> argv = {
        kPartitionTool,  "-N" + std::to_string(iPartNum), "-uS", "-q",  "-f", "-o" + std::to_string(offset),
        "-z" + sizeText, "-t" + PartitionTypeText(iType), "-F",  szDisk};
    VLIBC_LOG_DEBUG("%s", vlibc::ToolCommandText(argv).c_str());
    // The kernel may still hold the table of the previous write: one retry.
    if (PartitionToolRun(argv, PartitionToolOutput::Log) != 0 &&
        PartitionToolWrite(argv, PartitionToolOutput::Log) != 0) {
        return -1;
    }
    return 0;
}
