// The flash driver's call that moves or resizes a partition.
#include <cerrno>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log.h"

int VEXAMTDModifyPartitionSize(const char *szDevPath, uint32_t ulOffset, uint32_t ulSize)
{
    if (szDevPath == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    updt_mtd::MtdFd fd(updt_mtd::OpenPartition(__func__, szDevPath, O_RDWR, true));
    if (fd.get() < 0) {
        return -1;
    }
    VPLAT_MTD_PARTITION geometry{ulOffset, ulSize};
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_SET_PARTITION, &geometry) < 0) {
        syslog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevPath, errno);
        return -1;
    }
    return 0;
}
