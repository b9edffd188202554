// Starts one init job. An upstart job is enabled again, so that it also
// comes back when upstart starts afresh.
#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicectlStart(const char *szJob, int kind)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    switch (kind) {
    case VEXA_SERVICECTL_UPSTART:
        return VLIBServicectlJobStart(szJob) == 0 && VLIBServicectlJobEnable(szJob) == 0 ? 0 : -1;
    case VEXA_SERVICECTL_SYSV:
        return SysvScriptStart(szJob);
    default:
        // A kind of job this code does not know is never done silently.
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
