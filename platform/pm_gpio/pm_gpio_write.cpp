// One request to a chip's GPIO file: the driver's sysfs file on the
// appliance, the simulated kernel's chip on a file that is not on sysfs.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pm_gpio.h"
#include "platform/sim_kernel.h"
#include "vlibc/owner.h"

int VPLATPmGpioWrite(const char *szGpioFile, unsigned int uiRequest)
{
    if (!szGpioFile) {
        errno = EINVAL;
        return -1;
    }
    // The driver's file always exists: a missing one is a host without the
    // port, never a file to create.
    vlibc::UniqueFd fd(open(szGpioFile, O_WRONLY | O_CLOEXEC));
    if (!fd) {
        return -1;
    }
#if !defined(VEXA_APPLIANCE_KERNEL)
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf()) {
        struct statfs fs;
        if (fstatfs(fd.get(), &fs) != 0) {
            return -1;
        }
        if (fs.f_type != SYSFS_MAGIC) {
            fd.reset();
            return sim->pmGpioWrite(szGpioFile, uiRequest);
        }
    }
#endif
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "0x%x", uiRequest);
    // The driver takes the request in the write call and reports a refused
    // one there.
    const ssize_t written = write(fd.get(), text, static_cast<size_t>(n));
    if (written != n) {
        if (written >= 0) {
            errno = EIO;
        }
        return -1;
    }
    return fd.CloseChecked() ? 0 : -1;
}
