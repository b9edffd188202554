// The MTD driver's buffer, reserved and released through a system call that
// only the appliance's kernel has.
#include <cerrno>

#ifdef VEXA_APPLIANCE_KERNEL
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/mtd.h"
#include "platform/sim_kernel.h"

int VPLATMtdBufferCall(int iOp)
{
#ifdef VEXA_APPLIANCE_KERNEL
    constexpr long kSysMtdBuffer = 405;
    return syscall(kSysMtdBuffer, iOp) < 0 ? -1 : 0;
#else
    // This kernel has no such call: it is "not provided", unless the
    // simulated kernel answers it.
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf()) {
        return sim->mtdBufferCall(iOp);
    }
    errno = ENOSYS;
    return -1;
#endif
}
