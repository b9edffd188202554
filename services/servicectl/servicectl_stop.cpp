// Stops one init job. An upstart job is disabled as well, so that it stays
// stopped when upstart starts afresh.
#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicectlStop(const char *szJob, int kind)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    switch (kind) {
    case VEXA_SERVICECTL_UPSTART:
        return VLIBServicectlJobStop(szJob) == 0 && VLIBServicectlJobDisable(szJob) == 0 ? 0 : -1;
    case VEXA_SERVICECTL_SYSV:
        return SysvScriptStop(szJob);
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
