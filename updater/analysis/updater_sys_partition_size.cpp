// Whether the system partition can hold the extracted patch.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <climits>

#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "vexa/partition.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

constexpr const char *kSysDisk = "/dev/hda";
// Partitions 1 of these sizes are grown to this many KB at the next boot,
// provided the data partition starts far enough out.
constexpr uint64_t kResizeableSectors[] = {530082, 273042};
constexpr uint64_t kResizedKb = 361431;
constexpr uint64_t kLastUnresizeableStart = 1333331;

// The size of a block device in KB; -1 after logging why.
long long DeviceSizeKb(const char *szDevice)
{
    const vlibc::UniqueFd fd(open(szDevice, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG("Failed to open [%s]", szDevice);
        return -1;
    }
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        VLIBC_LOG("Failed to ioctl get size [BLKGETSIZE64]");
        return -1;
    }
    return static_cast<long long>(bytes / 1024);
}

// The size of partition 1 of the system disk in KB; -1 after logging why.
long long SysPartitionSizeKb()
{
    const long long sectors = RCPartitionConfigs(1, kSysDisk, nullptr, nullptr);
    if (sectors < 0) {
        VLIBC_LOG("RCPartitionConfigs(/dev/hda1) failed");
        return -1;
    }
    if (UPDTIsSysPartitionResizeable(static_cast<uint64_t>(sectors)) == 1) {
        return static_cast<long long>(kResizedKb);
    }
    return sectors / 2;
}

} // namespace

int UPDTIsSysPartitionResizeable(uint64_t ullSectors)
{
    uint64_t start = 0;
    if (RCPartitionConfigs(3, kSysDisk, &start, nullptr) < 0) {
        VLIBC_LOG("RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    if (start <= kLastUnresizeableStart) {
        VLIBC_LOG("System Partition is not resizeable. (%llu)", static_cast<unsigned long long>(start));
        return 0;
    }
    for (uint64_t sectors : kResizeableSectors) {
        if (ullSectors == sectors) {
            return 1;
        }
    }
    return 0;
}

int UPDTCheckSysPartitionSize(int64_t llKb)
{
    // A UBI appliance keeps its root in a volume of the flash: there is no
    // system partition to fill.
    if (!updater::internal::gRun.platform->rootOnSystemPartition) {
        return 1;
    }
    long long sizeKb = -1;
    if (VLIBCFileCheckKeyValue(SZF_UPDT_SYS_INFO, "support_dual_head", "yes", 0) == 1) {
        sizeKb = DeviceSizeKb("/dev/vexaboot4");
    } else if (VLIBCConfSupportRaid()) {
        sizeKb = DeviceSizeKb("/dev/md0");
    } else {
        sizeKb = SysPartitionSizeKb();
    }
    if (sizeKb < 0) {
        return 0;
    }
    // Sizes are KB in 64 bits: a partition of 4 TB or more must not wrap
    // round to a small number, nor a huge patch size to a negative need.
    const long long needKb =
        llKb > LLONG_MAX - UPDT_SYS_PARTITION_RESERVE_KB ? LLONG_MAX : llKb + UPDT_SYS_PARTITION_RESERVE_KB;
    if (sizeKb >= needKb) {
        return 1;
    }
    VLIBC_LOG("System Partition is not sufficient. (%llu < %lld)", static_cast<unsigned long long>(sizeKb), needKb);
    return 0;
}
