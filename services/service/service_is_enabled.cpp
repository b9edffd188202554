// Whether a service is enabled: to run, or paused to come back.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

int VLIBServiceIsEnabled(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    int runkey = 0;
    if (VLIBServicecfgServiceRunkeyGet(szService, &runkey) != 0) {
        return 0;
    }
    return runkey == VEXA_SERVICE_RUNKEY_YES || runkey == VEXA_SERVICE_RUNKEY_PAUSE ? 1 : 0;
}
