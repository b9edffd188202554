// Whether the PPPoE connection is up.
#include <strings.h>

#include "pppoe_int.h"
#include "vexa/pppoe.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

namespace {

constexpr int kEnableBytes = 64;

// Runs with the lock held by the caller, because it may read the setting and then change it.
int StatusLocked(int blReset)
{
    using namespace services::internal;
    char enable[kEnableBytes] = "";
    const int found = VLIBCFileGetKeyValue(vlibc::kSystemSettings, kPppoeEnableKey, enable, sizeof(enable), 0);
    if (found < 0) {
        return -1;
    }
    // A missing key counts as switched off, and the client is not looked for.
    if (found == 0) {
        return 0;
    }
    const bool running = VLIBCProcIsProcAlive(kPppoeClient) == 1;
    if (strcasecmp(enable, "yes") == 0) {
        if (running) {
            return 1;
        }
        // Switched on but not running: a reset records the connection as off, so the setting
        // agrees with the 0 returned.
        if (blReset && VLIBCConfInfoSetKeyValue(kPppoeEnableKey, "no") != 0) {
            return -1;
        }
        return 0;
    }
    // A connection that is switched off must not stay up.
    if (running) {
        vlibc::RunTool({kPppoeStop});
    }
    return 0;
}

} // namespace

int VLIBServicePPPoEStatusGet(int blReset)
{
    using namespace services::internal;
    // Only a reset can write the setting, so plain queries share the lock.
    const unsigned op = blReset ? VLIBC_LOCK_EX : VLIBC_LOCK_SH;
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | op, kPppoeLockTimeoutSec) != 0) {
        return -1;
    }
    const int status = StatusLocked(blReset);
    // A failed unlock replaces the status, even when the connection is up.
    if (VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO) != 0) {
        return -1;
    }
    return status;
}
