// The erase and lock calls over a whole partition.
#include <cerrno>

#include "mtd_int.h"
#include "platform/mtd.h"
#include "vlibc/log.h"

namespace updt_mtd {

// Takes the same steps as the function of this name in updater::internal, but logs straight to
// syslog, where the printed line number is one of this file.
int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action)
{
    if (szDevPath == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", func, __LINE__);
        return -1;
    }
    MtdFd fd(szDevPath, O_RDWR);
    if (fd.get() < 0) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", func, __LINE__, szDevPath, errno);
        return -1;
    }
    mtd_info_user info{};
    // The size comes from the device and not from the caller, so a failure here ends the call
    // before the request is sent.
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
