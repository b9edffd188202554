// A new partition table for the msys flash: format, then partition.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/mtd.h"
#include "redboot_int.h"
#include "vlibc/owner.h"

using namespace updater::internal;

// aulBlocks holds one count per partition in flash order, in erase blocks rather than bytes: the
// callers divide each size by the erase block first.
int UPDTMSysFormat(const uint32_t aulBlocks[UPDT_MSYS_PARTS])
{
    VLIBC_CHECK_ARG(((void *)0) != aulBlocks, -1);
    const vlibc::UniqueFd fd(open("/dev/mtd0", O_RDWR | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_FN("failed to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    uint32_t blocks = UPDT_MSYS_FLASH_BLOCKS;
    uint32_t counts[UPDT_MSYS_PARTS];
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        counts[i] = aulBlocks[i];
    }
    // The format has to come first, and nothing here undoes it: if the partition step then fails,
    // -1 is returned with the flash already formatted.
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_MSYS_FORMAT, &blocks) != 0) {
        VLIBC_LOG_FN("failed to format, errno = %d", errno);
        return -1;
    }
    if (VPLATMtdIoctl(fd.get(), VPLAT_MTD_MSYS_PARTITION, counts) != 0) {
        VLIBC_LOG_FN("failed to partition, errno = %d", errno);
        return -1;
    }
    return 0;
}
