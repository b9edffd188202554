// Stops an upstart job, or waits for one that is already stopping.
#include "servicectl_int.h"

using namespace services::internal;

int VLIBServicectlJobStop(const char *szJob)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    return ServicectlJobSwitch(szJob, VEXA_SERVICECTL_GOAL_STOP, VEXA_SERVICECTL_STATE_WAITING, "stop");
}
