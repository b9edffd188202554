// One MTD call: the real ioctl on an MTD device, the simulated kernel's flash
// on a partition that is a regular file, ENOTTY on anything else.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "mtd_int.h"
#include "platform/mtd.h"
#include "platform/sim_kernel.h"

int VPLATMtdIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (platform::internal::IsMtdDevice(st)) {
        return ioctl(fd, ulRequest, pArg) < 0 ? -1 : 0;
    }
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->mtdIoctl(fd, ulRequest, pArg);
    }
    errno = ENOTTY;
    return -1;
}
