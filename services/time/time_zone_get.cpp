// The time-zone name of the system settings.
#include <cstring>

#include "time_int.h"
#include "vexa/time_settings.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr int kZoneBytes = 256;

} // namespace

// Reads the name under a shared lock, which keeps it apart from VEXAZoneSet's exclusive one. A
// null szZone with cbZone 0 asks for the length only.
int VEXAZoneGet(char *szZone, int cbZone, int *pcbLen)
{
    VLIBC_CHECK_ARG(0 == cbZone || ((void *)0) != szZone, -1);
    VLIBC_CHECK_ARG(((void *)0) != pcbLen, -1);
    VLIBC_CHECK_ARG(0 <= cbZone, -1);

    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SH, kTimeLockTimeoutSec) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return -1;
    }
    char value[kZoneBytes];
    const int got = VLIBCFileGetKeyValue(vlibc::kSystemSettings, "timezone", value, sizeof(value), 0);
    *pcbLen = got > 0 ? got : 0;
    int ret = 0;
    // Failures from here on only set ret, so that control still reaches the unlock.
    if (got <= 0) {
        ret = -1;
    } else if (szZone) {
        if (cbZone < got) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            ret = -1;
        } else {
            // Copies exactly got bytes and adds no terminator; the caller takes the length from
            // *pcbLen.
            memcpy(szZone, value, static_cast<size_t>(got));
        }
    }
    if (VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO) != 0) {
        VLIBC_ERR(VLIBC_ERR_UNLOCK);
        return -1;
    }
    return ret;
}
