// The size of a block device in 512-byte sectors.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "snaporigin_int.h"
#include "vlibc/owner.h"

// Divides the kernel's byte size by 512, so 1 GiB gives 2097152, and falls back on the BLKGETSIZE
// count when that fails or comes to 0. A null name, a failed open or no size gives 0.
uint64_t VEXASpaceDeviceSectorsGet(const char *szDevice)
{
    if (!szDevice) {
        return 0;
    }
    const vlibc::UniqueFd fd(open(szDevice, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return 0;
    }
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 && bytes / 512 != 0) {
        return bytes / 512;
    }
    unsigned long sectors = 0;
    if (ioctl(fd.get(), BLKGETSIZE, &sectors) == 0) {
        return sectors;
    }
    return 0;
}
