// One request of the hardware driver: the real ioctl on the driver's device,
// the scripted driver on the simulated appliance's regular file, ENOTTY on
// anything else and for any request the driver does not take.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "bios_int.h"
#include "platform/bios.h"

namespace platform::internal {

bool BiosRequestKnown(unsigned long request)
{
    switch (request) {
    case VPLAT_BIOS_EBOX_SUPPORT:
    case VPLAT_BIOS_AUTOPOWERON_SET:
    case VPLAT_BIOS_EUP_QUERY:
    case VPLAT_BIOS_SUPERIO_READ:
    case VPLAT_BIOS_SUPERIO_WRITE:
    case VPLAT_BIOS_PANEL_SEND:
        return true;
    default:
        return false;
    }
}

} // namespace platform::internal

int VPLATBiosIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    // A number the driver does not define never reaches a device: another
    // driver behind a wrong descriptor could take it for one of its own.
    if (!platform::internal::BiosRequestKnown(ulRequest)) {
        errno = ENOTTY;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (S_ISCHR(st.st_mode)) {
        return ioctl(fd, ulRequest, pArg);
    }
#if !defined(VEXA_APPLIANCE_KERNEL)
    if (S_ISREG(st.st_mode)) {
        return platform::internal::BiosModelCall(ulRequest, pArg);
    }
#endif
    errno = ENOTTY;
    return -1;
}
