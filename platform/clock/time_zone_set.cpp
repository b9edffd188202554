// The kernel's time zone. Only a build for the appliance sets it: the
// setting belongs to the whole machine, so elsewhere the call is recorded in
// the simulated kernel's file instead (include/platform/clock.h).
#include "platform/clock.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

int VPLATTimeZoneSet(int iMinutesWest, int iDstTime)
{
#if defined(VEXA_APPLIANCE_KERNEL)
    const struct timezone tz = {iMinutesWest, iDstTime};
    return settimeofday(nullptr, &tz);
#else
    const int fd = open("/sys/kernel/tz_model", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    char line[64];
    const int n = snprintf(line, sizeof(line), "minuteswest=%d dsttime=%d\n", iMinutesWest, iDstTime);
    const bool ok = write(fd, line, static_cast<size_t>(n)) == n;
    return (close(fd) == 0 && ok) ? 0 : -1;
#endif
}
