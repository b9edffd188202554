// The flash driver's call that rewrites one flash-directory entry.
#include <cerrno>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log_forms.h"
#include "vlibc/owner.h"

int VEXAMTDModifyFISEntry(const char *szDevPath, const VPLAT_MTD_FIS_ENTRY *pEntry)
{
    if (szDevPath == nullptr || pEntry == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    const vlibc::UniqueFd fd(updater::internal::OpenPartition(__func__, szDevPath, O_RDWR, true));
    if (!fd) {
        return -1;
    }
    // The driver reads the record only; the call's type is not const.
    VPLAT_MTD_FIS_ENTRY entry = *pEntry;
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_SET_FIS_ENTRY, &entry) < 0) {
        VLIBC_LOG_TAG(__func__, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevPath, errno);
        return -1;
    }
    return 0;
}
