// The md calls on an open array device.
#include <linux/fs.h>

#include <cerrno>
#include <cstring>

#include "platform/md.h"
#include "raid_int.h"

namespace {

// The kernel's answers to the array-status call.
constexpr int kKernelSound = 0;
// Members are missing but the array still runs.
constexpr int kKernelDegraded = 1;
constexpr int kKernelCrashed = 2;

// One call, with the error codes every caller expects: an array the kernel
// does not run is no failure worth a message.
bool Call(int fd, unsigned long request, void *arg, const char *szWhat)
{
    if (VPLATMdIoctl(fd, request, arg) == 0) {
        return true;
    }
    // errno must be read before anything else runs. ENODEV gets its own code without a log line,
    // so callers such as VEXARaidIsDetected can treat it as an answer and not as a failure.
    if (errno == ENODEV) {
        VLIBC_ERR(VEXA_ERR_RAID_NO_ARRAY);
        return false;
    }
    VLIBC_LOG_DEBUG("Failed to ioctl for %s, errno=%m", szWhat);
    VLIBC_ERR(VEXA_ERR_RAID_KERNEL_CALL);
    return false;
}

} // namespace

// Returns -1 both for a failed call and for an array that is not running; the error code tells
// them apart.
int VEXARaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo)
{
    if (fd < 0 || !pArrayInfo) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return Call(fd, GET_ARRAY_INFO, pArrayInfo, "raid status") ? 0 : -1;
}

// The size is in bytes, and *pSize is 0 after a failed call.
int VEXARaidIoctlSize(int fd, uint64_t *pSize)
{
    if (fd < 0 || !pSize) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *pSize = 0;
    return Call(fd, BLKGETSIZE64, pSize, "raid status") ? 0 : -1;
}

// Translates the kernel's number into a RAID_STATUS value. An unknown number is an error and
// leaves *pStatus untouched, so no caller acts on a guessed state.
int VEXARaidIoctlStatus(int fd, int *pStatus)
{
    if (fd < 0 || !pStatus) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int kernel = 0;
    if (!Call(fd, VPLAT_MD_GET_ARRAY_STATUS, &kernel, "raid status")) {
        return -1;
    }
    switch (kernel) {
    case kKernelSound:
        *pStatus = RAID_STATUS_NORMAL;
        return 0;
    case kKernelDegraded:
        *pStatus = RAID_STATUS_DEGRADED;
        return 0;
    case kKernelCrashed:
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    default:
        VLIBC_LOG_DEBUG("unknown raid status, status=%d", kernel);
        VLIBC_ERR(VEXA_ERR_RAID_KERNEL_CALL);
        return -1;
    }
}

int VEXARaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync)
{
    if (fd < 0 || !pSync) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VPLAT_MD_SYNC_STATUS kernel{};
    if (!Call(fd, VPLAT_MD_GET_SYNC_STATUS, &kernel, "sync status")) {
        return -1;
    }
    // Idle clears both counters, so leftovers from an earlier synchronisation cannot be taken for
    // progress.
    if (kernel.running == 0) {
        *pSync = RAID_SYNC_STATUS{RAID_SYNC_IDLE, 0, 0};
        return 0;
    }
    pSync->done = kernel.done;
    pSync->total = kernel.total;
    // A running synchronisation with nothing done yet is reported as starting: done 0 of 1000
    // gives RAID_SYNC_STARTING with total 1000, and done 1 gives RAID_SYNC_RUNNING.
    pSync->state = kernel.done != 0 ? RAID_SYNC_RUNNING : RAID_SYNC_STARTING;
    return 0;
}
