// The jobs of a list that the engine's global settings name as brand-new
// start-stop jobs.
#include "service_int.h"
#include "servicecfg/servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceIsBrandNewStartStopJob(const VLIBC_SZ_LIST *pslQueryJob, VLIBC_SZ_LIST **ppslBrandNewJob)
{
    VLIBC_CHECK_ARG(((void *)0) != pslQueryJob, 0);
    VLIBC_CHECK_ARG(((void *)0) != ppslBrandNewJob, 0);
    VLIBC_CHECK_ARG(NULL != *ppslBrandNewJob, 0);
    vlibc::OwnedList brandNew = ServiceListNew();
    // Without the global settings no job is brand-new.
    if (!brandNew || ServicecfgGlobalListRead("brand-new-start-stop-job", brandNew.ptr()) != 0) {
        return 0;
    }
    int found = 0;
    for (int i = 0; i < brandNew.get()->count; ++i) {
        const char *job = VLIBCSzListGet(brandNew.get(), i);
        if (VLIBCSzListFind(pslQueryJob, job) >= 0 && VLIBCSzListFind(*ppslBrandNewJob, job) < 0) {
            if (VLIBCSzListPush(ppslBrandNewJob, job) < 0) {
                break;
            }
            ++found;
        }
    }
    return found;
}
