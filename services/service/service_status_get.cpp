// The status of a service: disabled and paused by its run key alone, an
// enabled one running or stopped by whether it is up.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

int VLIBServiceStatusGet(const char *szService, int *pStatus)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != pStatus, -1);
    int runkey = 0;
    if (VLIBServicecfgServiceRunkeyGet(szService, &runkey) != 0) {
        return -1;
    }
    switch (runkey) {
    case VEXA_SERVICE_RUNKEY_NO:
        *pStatus = VEXA_SERVICE_STATUS_DISABLED;
        return 0;
    case VEXA_SERVICE_RUNKEY_PAUSE:
        *pStatus = VEXA_SERVICE_STATUS_PAUSED;
        return 0;
    default:
        break;
    }
    const int up = VLIBServiceCheckStatus(szService);
    if (up < 0) {
        return -1;
    }
    *pStatus = up == 1 ? VEXA_SERVICE_STATUS_RUNNING : VEXA_SERVICE_STATUS_STOPPED;
    return 0;
}
