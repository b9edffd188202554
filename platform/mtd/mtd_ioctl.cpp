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
    switch (vplat_mtd::KindOf(st)) {
    case vplat_mtd::Kind::Real:
        return ioctl(fd, ulRequest, pArg) < 0 ? -1 : 0;
    case vplat_mtd::Kind::Simulated: {
        vplat_mtd::Device dev;
        if (!vplat_mtd::DeviceFromFd(fd, dev)) {
            return -1;
        }
        return vplat_mtd::SimIoctl(dev, ulRequest, pArg);
    }
    case vplat_mtd::Kind::Other:
        break;
    }
    errno = ENOTTY;
    return -1;
}
