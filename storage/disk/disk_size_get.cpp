// The size of a disk in 512-byte sectors.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Asks the kernel for the size by BLKGETSIZE, which counts in 512-byte units whatever the disk's
// own sector size. Only a return of 1 means that *pullSectors was written.
int VEXADiskSizeGet(const char *szDevPath, uint64_t *pullSectors)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pullSectors, -1);

    const vlibc::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // The node exists but no device answers behind it: reported as 0, without a log entry.
        if (errno == ENXIO) {
            return 0;
        }
        VLIBC_LOG("Failed to open %s, errno=%m", szDevPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    unsigned long sectors = 0;
    if (ioctl(fd.get(), BLKGETSIZE, &sectors) != 0) {
        VLIBC_LOG("Failed to ioctl %s, errno=%m", szDevPath);
        return -1;
    }
    *pullSectors = sectors;
    return 1;
}
