// The size of the block device under a space.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include "platform/md.h"
#include "space_int.h"

int VEXASpaceDeviceSizeGet(const char *szDevice, uint64_t *pullSize)
{
    if (!szDevice || !pullSize) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::UniqueFd fd(open(szDevice, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG("Failed to open %s, errno=%m", szDevice);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // The md layer answers for block devices and for the arrays it models.
    uint64_t size = 0;
    if (VPLATMdIoctl(fd.get(), BLKGETSIZE64, &size) == 0) {
        *pullSize = size;
        return 0;
    }
    // A plain file that stands for a device (an image) has its length.
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        *pullSize = static_cast<uint64_t>(st.st_size);
        return 0;
    }
    VLIBC_LOG("Failed to get size of device : %s , errno=%m", szDevice);
    VLIBC_ERR(VLIBC_ERR_READ);
    return -1;
}
