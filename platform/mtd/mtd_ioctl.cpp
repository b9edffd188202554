// One MTD call: the real ioctl on an MTD device, the flash model on a
// partition of the simulated appliance, ENOTTY on anything else.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "mtd_int.h"
#include "platform/mtd.h"

int VPLATMtdIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    switch (platform::internal::KindOf(st)) {
    case platform::internal::Kind::Real:
        return ioctl(fd, ulRequest, pArg) < 0 ? -1 : 0;
    case platform::internal::Kind::Simulated: {
        platform::internal::Device dev;
        if (!platform::internal::DeviceFromFd(fd, dev)) {
            return -1;
        }
        return platform::internal::SimIoctl(dev, ulRequest, pArg);
    }
    case platform::internal::Kind::Other:
        break;
    }
    errno = ENOTTY;
    return -1;
}
