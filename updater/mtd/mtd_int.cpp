// What the MTD functions share: opening a partition, and the erase and lock
// calls over a whole partition.
#include <cerrno>

#include "mtd_int.h"
#include "platform/mtd.h"
#include "vlibc/log.h"

namespace updt_mtd {

int OpenPartition(const char *func, const char *szDevPath, int flags, bool logPath)
{
    const int fd = open(szDevPath, flags | O_CLOEXEC);
    if (fd < 0 && logPath) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", func, __LINE__, szDevPath, errno);
    } else if (fd < 0) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", func, __LINE__, errno);
    }
    return fd;
}

int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action)
{
    if (szDevPath == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", func, __LINE__);
        return -1;
    }
    MtdFd fd(OpenPartition(func, szDevPath, O_RDWR, true));
    if (fd.get() < 0) {
        return -1;
    }
    mtd_info_user info{};
    if (VPLATMtdIoctl(fd.get(), MEMGETINFO, &info) < 0) {
        syslog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", func, __LINE__, szDevPath,
               errno);
        return -1;
    }
    erase_info_user range{0, info.size};
    if (VPLATMtdIoctl(fd.get(), request, &range) < 0) {
        syslog(LOG_ERR, "Could not %s MTD device: %s, errno = %d\n", action, szDevPath, errno);
        return -1;
    }
    return 0;
}

} // namespace updt_mtd
