// Whether the kernel runs an array.
#include <fcntl.h>

#include "raid_int.h"

// Opens the device and asks the kernel for its array information: 1 when it answers, 0 when it
// reports no running array, and -1 when the device cannot be opened or the call fails otherwise.
int VEXARaidIsDetected(const char *szPath)
{
    if (!szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::UniqueFd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_DEBUG("Failed to open %s, errno=%m", szPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t ai{};
    if (VEXARaidIoctlInfo(fd.get(), &ai) == 0) {
        return 1;
    }
    if (VLIBCErrorCodeGet() == VEXA_ERR_RAID_NO_ARRAY) {
        return 0;
    }
    VLIBC_LOG_DEBUG("Failed to ioctl %s, errno=0X%X", szPath, VLIBCErrorCodeGet());
    return -1;
}
