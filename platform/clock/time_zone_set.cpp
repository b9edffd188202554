// The kernel's time zone. Only a build for the appliance sets it: the
// setting belongs to the whole machine, so elsewhere the call is not made and
// only the simulated kernel records it (include/platform/clock.h).
#include "platform/clock.h"

#include <sys/time.h>

#include <cerrno>

#include "platform/sim_kernel.h"

int VPLATTimeZoneSet(int iMinutesWest, int iDstTime)
{
#if defined(VEXA_APPLIANCE_KERNEL)
    const struct timezone tz = {iMinutesWest, iDstTime};
    return settimeofday(nullptr, &tz);
#else
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf()) {
        return sim->timeZoneSet(iMinutesWest, iDstTime);
    }
    errno = ENOSYS;
    return -1;
#endif
}
