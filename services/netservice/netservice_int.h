// What the network-service switch shares between its steps: the record its
// plug-in runs get, the plug-in run itself and the restart of the services
// that are sensitive to a change.
#pragma once

#include "vexa/netservice.h"
#include "vexa/plugin.h"

namespace services::internal {

// What the plug-in scripts of the switch are told.
struct NetServicePluginRecord {
    PVEXA_PLUGIN pPlugin;
    int changeBits; // VEXA_NET_SERVICE_CHANGE_* bits
    int action;
    int result; // the result mask so far
};

// Sets the scripts' named arguments from the record and runs them for the
// stage (VEXA_PLUGIN_PRE or VEXA_PLUGIN_POST): the run's result, or -1 when
// the handle was not opened.
int NetServicePluginRun(int stage, const NetServicePluginRecord *pRecord);

// Restarts every service whose file marks it sensitive to one of the
// changes of the mask (VEXA_SERVICE_KIND_IP_SENSITIVE, _MTU_SENSITIVE,
// _HOSTNAME_SENSITIVE): 0, or -1 when any restart failed (the others are
// still restarted).
int NetServiceSensitiveRestart(int sensitivity);

} // namespace services::internal
