// Tells the "service" plug-in scripts what the switch does: the change,
// the action and, afterwards, what was done.
#include "netservice_int.h"

namespace services::internal {

int NetServicePluginRun(int stage, const NetServicePluginRecord *pRecord)
{
    if (!pRecord || !VLIBPluginIsInit(pRecord->pPlugin)) {
        return -1;
    }
    const int bits = pRecord->changeBits;
    const struct {
        const char *name;
        int value;
    } args[] = {
        {"SERVICE_IP_CHANGE", bits & VEXA_NET_SERVICE_CHANGE_IP},
        {"SERVICE_HOSTNAME_CHANGE", (bits & VEXA_NET_SERVICE_CHANGE_HOSTNAME) ? 1 : 0},
        {"SERVICE_MTU_CHANGE", (bits & VEXA_NET_SERVICE_CHANGE_MTU) ? 1 : 0},
        {"SERVICE_DAEMON_ACTION", pRecord->action},
        {"RESULT", pRecord->result},
    };
    for (const auto &arg : args) {
        if (VLIBPluginSetIntArg(pRecord->pPlugin, arg.name, arg.value) != 0) {
            return -1;
        }
    }
    return VLIBPluginAction(stage, pRecord->pPlugin);
}

} // namespace services::internal
