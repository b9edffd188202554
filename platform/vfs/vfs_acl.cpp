// System call 413 of the appliance's kernel: whether the file system under a
// path supports the system's access-control lists.
#include <cerrno>

#ifdef VEXA_APPLIANCE_KERNEL
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/sim_kernel.h"
#include "platform/vfs.h"

int PlatformAclSupport(const char *szPath, int iValue, int iKind)
{
    if (!szPath) {
        errno = EFAULT;
        return -1;
    }
#ifdef VEXA_APPLIANCE_KERNEL
    constexpr long kSysAclSupport = 413;
    return static_cast<int>(syscall(kSysAclSupport, szPath, iValue, iKind));
#else
    // This kernel has no such call: it is not provided, unless the simulated
    // kernel answers it.
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf()) {
        return sim->aclSupport(szPath, iValue, iKind);
    }
    errno = ENOSYS;
    return -1;
#endif
}
