// The flash driver's call that moves or resizes a partition.
#include <cerrno>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log_forms.h"
#include "vlibc/owner.h"

// Only the path is checked here. Offset and size go to the driver as given, zero included, so the
// caller must have them right.
int VEXAMTDModifyPartitionSize(const char *szDevPath, uint32_t ulOffset, uint32_t ulSize)
{
    if (szDevPath == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    const vlibc::UniqueFd fd(updater::internal::OpenPartition(__func__, szDevPath, O_RDWR, true));
    if (!fd) {
        return -1;
    }
    // Filled by position: the offset must stay first and the size second.
    VPLAT_MTD_PARTITION geometry{ulOffset, ulSize};
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_SET_PARTITION, &geometry) < 0) {
        VLIBC_LOG_TEXT("Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevPath, errno);
        return -1;
    }
    return 0;
}
