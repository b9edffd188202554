// Writes the run key of a service, in lower case.
#include "servicecfg_int.h"
#include "vlibc/log.h"

int VLIBServicecfgServiceRunkeySet(const char *szService, int runkey)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(VEXA_SERVICE_RUNKEY_YES <= runkey && runkey <= VEXA_SERVICE_RUNKEY_PAUSE, -1);
    static const char *const kWords[] = {"", "yes", "no", "pause"};
    return VLIBServicecfgStringValueSet(szService, "auto_start", kWords[runkey]);
}
