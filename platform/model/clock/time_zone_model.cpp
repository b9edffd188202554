// The simulated appliance's record of the kernel's time zone, in place of a
// setting that belongs to the whole machine (include/platform/clock.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "model_int.h"
#include "vlibc/owner.h"

namespace platform::internal {

int TimeZoneModelSet(int minutesWest, int dstTime)
{
    vlibc::UniqueFd fd(open("/sys/kernel/tz_model", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        return -1;
    }
    char line[64];
    const int n = snprintf(line, sizeof(line), "minuteswest=%d dsttime=%d\n", minutesWest, dstTime);
    const bool ok = write(fd.get(), line, static_cast<size_t>(n)) == n;
    return (fd.CloseChecked() && ok) ? 0 : -1;
}

} // namespace platform::internal
