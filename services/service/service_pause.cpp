// Pauses a service and the services that depend on it: their jobs stop,
// their run key remembers that they are to come back.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicePause(const char *szService)
{
    int status = 0;
    if (ServiceSwitchableStatus(szService, &status) != 0) {
        return -1;
    }
    if (status == VEXA_SERVICE_STATUS_PAUSED || status == VEXA_SERVICE_STATUS_DISABLED) {
        return 0;
    }
    vlibc::OwnedList dependents = ServiceListNew();
    if (!dependents || VLIBServiceReverseTraversal(szService, dependents.ptr()) != 0 ||
        VLIBServiceStatusSelect(dependents.get(), VEXA_SERVICE_STATUS_UP_OR_STOPPED, nullptr) != 0 ||
        VLIBCSzListPush(dependents.ptr(), szService) < 0) {
        return -1;
    }
    for (int i = 0; i < dependents.get()->count; ++i) {
        const char *service = VLIBCSzListGet(dependents.get(), i);
        if (VLIBServicecfgServiceRunkeySet(service, VEXA_SERVICE_RUNKEY_PAUSE) != 0 ||
            VLIBServiceInitjobAction(service, VEXA_SERVICE_INITJOB_PAUSE) != 0) {
            VLIBC_LOG("failed to pause [%s] " VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
