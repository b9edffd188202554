// One request of the hardware driver: the real ioctl on the driver's device,
// the simulated kernel's scripted driver on a regular file, ENOTTY on
// anything else and for any request the driver does not take.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/bios.h"
#include "platform/sim_kernel.h"

namespace {

// True for the six requests the driver takes.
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

} // namespace

int VPLATBiosIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    // A number the driver does not define never reaches a device: another
    // driver behind a wrong descriptor could take it for one of its own.
    if (!BiosRequestKnown(ulRequest)) {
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
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->biosIoctl(ulRequest, pArg);
    }
#endif
    errno = ENOTTY;
    return -1;
}
