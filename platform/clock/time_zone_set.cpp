// The kernel's time zone. Only a build for the appliance sets it: the
// setting belongs to the whole machine, so elsewhere the call is recorded in
// the simulated kernel's file instead (include/platform/clock.h).
#include "platform/clock.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

#include "vlibc/owner.h"

int VPLATTimeZoneSet(int iMinutesWest, int iDstTime)
{
#if defined(VEXA_APPLIANCE_KERNEL)
    const struct timezone tz = {iMinutesWest, iDstTime};
    return settimeofday(nullptr, &tz);
#else
    vlibc::UniqueFd fd(open("/sys/kernel/tz_model", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        return -1;
    }
    char line[64];
    const int n = snprintf(line, sizeof(line), "minuteswest=%d dsttime=%d\n", iMinutesWest, iDstTime);
    const bool ok = write(fd.get(), line, static_cast<size_t>(n)) == n;
    return (fd.CloseChecked() && ok) ? 0 : -1;
#endif
}
