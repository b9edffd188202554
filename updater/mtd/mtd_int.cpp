// What the MTD functions share: opening a partition, and the erase and lock
// calls over a whole partition.
#include "mtd_int.h"

#include <cerrno>

#include "platform/mtd.h"
#include "vlibc/log_forms.h"
#include "vlibc/owner.h"

namespace updater::internal {

int OpenPartition(const char *func, const char *szDevPath, int flags, bool logPath)
{
    // Close-on-exec keeps the descriptor out of the commands that the updater starts.
    const int fd = open(szDevPath, flags | O_CLOEXEC);
    if (fd < 0 && logPath) {
        VLIBC_LOG_FN_AS(func, "fail to open mtd device %s, errno = %d", szDevPath, errno);
    } else if (fd < 0) {
        VLIBC_LOG_FN_AS(func, "fail to open mtd device, errno = %d", errno);
    }
    return fd;
}

// The erase, lock and unlock calls differ only in the request and the word logged for it, as all
// take the same start and length record. It works in two steps on one descriptor: ask the device
// for its size, then apply the request to that range.
int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action)
{
    if (szDevPath == nullptr) {
        VLIBC_LOG_FN_AS(func, "parameter error");
        return -1;
    }
    const vlibc::UniqueFd fd(OpenPartition(func, szDevPath, O_RDWR, true));
    if (!fd) {
        return -1;
    }
    mtd_info_user info{};
    if (VPLATMtdIoctl(fd.get(), MEMGETINFO, &info) < 0) {
        VLIBC_LOG_FN_AS(func, "Could not get MTD device info for %s, errno = %d", szDevPath, errno);
        return -1;
    }
    // Starts at 0 and runs for the size just reported, so a partition of 0x40000 bytes gives {0,
    // 0x40000}.
    erase_info_user range{0, info.size};
    if (VPLATMtdIoctl(fd.get(), request, &range) < 0) {
        VLIBC_LOG_TEXT("Could not %s MTD device: %s, errno = %d\n", action, szDevPath, errno);
        return -1;
    }
    return 0;
}

} // namespace updater::internal
