// The md calls: the kernel's on an md block device, the simulated kernel's
// array on an array device that is a regular file, ENOTTY on anything else.
#include <linux/fs.h>
#include <linux/raid/md_u.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/md.h"
#include "platform/sim_kernel.h"

namespace {

// RealIoctl sends these two requests on only in an appliance build and only to an md device; every
// other request goes to the block device unchecked.
bool IsApplianceCall(unsigned long request)
{
    return request == VPLAT_MD_GET_ARRAY_STATUS || request == VPLAT_MD_GET_SYNC_STATUS;
}

#if defined(VEXA_APPLIANCE_KERNEL)
// The major of partitionable arrays, from the block section of
// "/proc/devices"; -1 when it is not listed.
long MdpMajor()
{
    std::ifstream in("/proc/devices");
    std::string line;
    bool block = false;
    while (std::getline(in, line)) {
        // The same name can stand in the character section too, so entries count only once this
        // heading has been passed.
        if (line.rfind("Block devices:", 0) == 0) {
            block = true;
            continue;
        }
        std::istringstream words(line);
        long number = -1;
        std::string name;
        // Blank lines and headings yield no number, so the extraction fails and the loop moves on.
        if (block && (words >> number >> name) && name == "mdp") {
            return number;
        }
    }
    return -1;
}

// An array counts as md under either the fixed major or the one the running kernel lists for
// "mdp". The -1 for an unlisted name matches no device, since the majors are compared as signed
// numbers.
bool IsMdDevice(const struct stat &st)
{
    const long dev = static_cast<long>(major(st.st_rdev));
    return dev == MD_MAJOR || dev == MdpMajor();
}
#endif

int RealIoctl(int fd, const struct stat &st, unsigned long request, void *arg)
{
    if (IsApplianceCall(request)) {
#if defined(VEXA_APPLIANCE_KERNEL)
        if (IsMdDevice(st)) {
            return ioctl(fd, request, arg) < 0 ? -1 : 0;
        }
#else
        (void)st;
#endif
        errno = ENOTTY;
        return -1;
    }
    // A positive result becomes 0, so callers see only 0 or -1.
    return ioctl(fd, request, arg) < 0 ? -1 : 0;
}

} // namespace

int VPLATMdIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    // This check follows fstat, so a bad descriptor with a null argument reports the descriptor's
    // error and not EFAULT.
    if (!pArg) {
        errno = EFAULT;
        return -1;
    }
    if (S_ISBLK(st.st_mode)) {
        return RealIoctl(fd, st, ulRequest, pArg);
    }
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->mdIoctl(fd, ulRequest, pArg);
    }
    errno = ENOTTY;
    return -1;
}

int VPLATMdDeviceGet(int fd, unsigned int *puMajor, unsigned int *puMinor)
{
    struct stat st;
    // Both outputs are checked before the descriptor is looked at, and neither is written in this
    // function unless it is a block device.
    if (!puMajor || !puMinor) {
        errno = EFAULT;
        return -1;
    }
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (S_ISBLK(st.st_mode)) {
        *puMajor = major(st.st_rdev);
        *puMinor = minor(st.st_rdev);
        return 0;
    }
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->mdDeviceGet(fd, puMajor, puMinor);
    }
    errno = ENOTTY;
    return -1;
}
