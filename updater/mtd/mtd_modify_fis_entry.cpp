// The flash driver's call that rewrites one flash-directory entry.
#include <cerrno>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log.h"

int VEXAMTDModifyFISEntry(const char *szDevPath, const VPLAT_MTD_FIS_ENTRY *pEntry)
{
    if (szDevPath == nullptr || pEntry == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    updt_mtd::MtdFd fd(updt_mtd::OpenPartition(__func__, szDevPath, O_RDWR, true));
    if (fd.get() < 0) {
        return -1;
    }
    // The driver reads the record only; the call's type is not const.
    VPLAT_MTD_FIS_ENTRY entry = *pEntry;
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_SET_FIS_ENTRY, &entry) < 0) {
        syslog(LOG_ERR, "%s: Failed to set the mtd info of %s by ioctl, errno = %d\n", __func__, szDevPath, errno);
        return -1;
    }
    return 0;
}
