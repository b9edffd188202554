// Stop, restart or hang-up of the DDNS daemon when the network settings
// change.
#include <signal.h>

#include "ddns_int.h"
#include "vexa/ddns.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

int VLIBServiceDDNSDaemonAction(int action)
{
    using namespace services::internal;
    int ret = 0;
    switch (action) {
    case VEXA_DDNS_DAEMON_RESTART:
    case VEXA_DDNS_DAEMON_RESTART_ALSO:
        ret = vlibc::RunTool({kDdnsScript, "restart"});
        break;
    case VEXA_DDNS_DAEMON_STOP:
        if (!VLIBCProcIsProcAlive(kDdnsDaemon)) {
            return 0;
        }
        ret = vlibc::RunTool({kDdnsScript, "stop"});
        break;
    case VEXA_DDNS_DAEMON_HUP:
        if (!VLIBCProcIsProcAlive(kDdnsDaemon)) {
            return 0;
        }
        // The heartbeat companion rereads first; only the daemon's own
        // answer decides the result.
        if (VLIBCProcSignalByPidFile(kDdnsHeartbeatPidFile, SIGHUP) != 0) {
            VLIBC_LOG("failed to hup %s", kDdnsHeartbeatPidFile);
        }
        ret = VLIBCProcSignalByPidFile(kDdnsPidFile, SIGHUP);
        break;
    default:
        return 1;
    }
    if (ret != 0) {
        VLIBC_LOG_TEXT("%s(%d) : Failed to do action %d on DDNS daemon, return value=%d", __func__, __LINE__, action,
                       ret);
        return -1;
    }
    return 1;
}
