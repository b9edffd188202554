// Restarts the jobs of an enabled service that is not paused.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceRestart(const char *szService)
{
    int status = 0;
    if (ServiceSwitchableStatus(szService, &status) != 0) {
        return -1;
    }
    if (status == VEXA_SERVICE_STATUS_PAUSED || status == VEXA_SERVICE_STATUS_DISABLED) {
        return 0;
    }
    return VLIBServiceInitjobAction(szService, VEXA_SERVICE_INITJOB_RESTART);
}
