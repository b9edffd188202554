// Restarts one init job; an upstart job ends up enabled.
#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicectlRestart(const char *szJob, int kind)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    switch (kind) {
    case VEXA_SERVICECTL_UPSTART:
        // The chain ends at the first failure: a job that did not stop is not started, and its
        // override file goes only after a successful start. Calling the job functions directly
        // avoids the override file that VLIBServicectlStop would write.
        return VLIBServicectlJobStop(szJob) == 0 && VLIBServicectlJobStart(szJob) == 0 &&
                       VLIBServicectlJobEnable(szJob) == 0
                   ? 0
                   : -1;
    case VEXA_SERVICECTL_SYSV:
        return SysvScriptRestart(szJob);
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
