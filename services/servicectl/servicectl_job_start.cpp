// Starts an upstart job, or waits for one that is already starting.
#include "servicectl_int.h"

using namespace services::internal;

int VLIBServicectlJobStart(const char *szJob)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    return ServicectlJobSwitch(szJob, VEXA_SERVICECTL_GOAL_START, VEXA_SERVICECTL_STATE_RUNNING, "start");
}
