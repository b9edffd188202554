// Whether one init job runs.
#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

// Answers 1 or 0 with no separate error value: a refused name, an unknown kind and a failed status
// query all come back as 0, like a stopped job.
int VLIBServicectlIsJobRunning(const char *szJob, int kind)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return 0;
    }
    switch (kind) {
    case VEXA_SERVICECTL_UPSTART: {
        int goal = 0;
        int state = 0;
        // Goal and state must both match: a job at "stop/running" is still up but already told to
        // stop, and gives 0.
        return VLIBServicectlStatus(szJob, &goal, &state) == 0 && goal == VEXA_SERVICECTL_GOAL_START &&
                       state == VEXA_SERVICECTL_STATE_RUNNING
                   ? 1
                   : 0;
    }
    case VEXA_SERVICECTL_SYSV:
        return SysvScriptStatus(szJob) == 0 ? 1 : 0;
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
}
