// One array as the kernel runs it: levels, sizes, members, synchronisation
// and status.
#include <fcntl.h>

#include <cstdlib>
#include <cstring>

#include "raid_int.h"

namespace {

// The kernel level of raid10, whose status the kernel decides itself.
constexpr int kKernelRaid10 = 10;
// Array sizes from here on may not fit the array information's 32-bit
// component size.
constexpr uint64_t kLargeArrayBytes = 0xFFFFFFFFULL;

// Bytes of each member used by the array.
uint64_t ComponentBytes(const mdu_array_info_t &ai, const RAID_INFO &info, int fd)
{
    if (info.level == RAID_LEVEL_RAID0 || info.level == RAID_LEVEL_LINEAR) {
        return 0;
    }
    // The kernel's field is a signed count of KiB. A member over 2 TiB does
    // not fit it: the kernel reports -1 there (0.90 metadata), and sysfs
    // has the size.
    const int64_t fieldKiB = ai.size;
    int64_t kib = fieldKiB;
    if (fieldKiB < 0 || (info.metaMajor != 0 && (info.arraySize >= kLargeArrayBytes || fieldKiB == 0))) {
        kib = static_cast<int64_t>(VEXARaidComponentSizeGet(fd) / 2);
    }
    return static_cast<uint64_t>(kib) * 1024;
}

} // namespace

int VEXARaidInfoGet(const char *szPath, RAID_INFO **ppInfo)
{
    int minor = 0;
    if (!storage::internal::RaidReadArgsCheck(szPath, ppInfo, &minor)) {
        return -1;
    }
    vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO))));
    if (!info) {
        VLIBC_LOG_DEBUG("Failed to calloc, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    RAID_INFO &r = *info.get();
    r.minor = minor;
    std::strncpy(r.path, szPath, sizeof(r.path) - 1);

    const vlibc::UniqueFd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_DEBUG("Failed to open %s, errno=%m", szPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t ai{};
    if (VEXARaidIoctlInfo(fd.get(), &ai) != 0) {
        if (VLIBCErrorCodeGet() == VEXA_ERR_RAID_NO_ARRAY) {
            return 0;
        }
        VLIBC_LOG_DEBUG("Failed to ioctl for raid status, errno=0X%X", VLIBCErrorCodeGet());
        return -1;
    }
    r.metaMajor = ai.major_version;
    r.metaMinor = ai.minor_version;
    r.level = storage::internal::RaidLevelBitOfKernel(ai.level);
    if (r.level == 0) {
        // Read on: the status decision refuses the level below.
        VLIBC_LOG_DEBUG("Not supported RAID level: %d", ai.level);
    }
    r.raidDisks = ai.raid_disks;
    r.activeDisks = ai.active_disks;
    r.spareDisks = ai.spare_disks;

    if (VEXARaidIoctlSize(fd.get(), &r.arraySize) != 0) {
        VLIBC_LOG_DEBUG("Failed to ioctl for raid size, errno=0X%X", VLIBCErrorCodeGet());
        return -1;
    }
    r.componentSize = ComponentBytes(ai, r, fd.get());

    if (VEXARaidDiskListGet(szPath, &r.pDisks) != 0) {
        VLIBC_LOG_DEBUG("Failed to get disk list for /dev/md%d, errno=0X%X", minor, VLIBCErrorCodeGet());
        return -1;
    }
    if (VEXARaidRebuildStatusGet(fd.get(), &r.sync) != 0) {
        return -1;
    }
    if (ai.level == kKernelRaid10) {
        if (VEXARaidIoctlStatus(fd.get(), &r.status) != 0) {
            return -1;
        }
    } else if (VEXARaidDecideStatus(&ai, r.pDisks, &r.status) != 0) {
        VLIBC_LOG_DEBUG("Failed to decide raid status for /dev/md%d, errno=0X%X", minor, VLIBCErrorCodeGet());
        return -1;
    }
    *ppInfo = info.release();
    return 1;
}
