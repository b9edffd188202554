// Stops a service after every enabled service that depends on it, the
// farthest first. Unless forced, enabled dependents refuse the stop before
// anything is changed.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceStop(const char *szService, int blForce)
{
    int status = 0;
    if (ServiceSwitchableStatus(szService, &status) != 0) {
        return -1;
    }
    if (status == VEXA_SERVICE_STATUS_DISABLED) {
        return 0;
    }
    vlibc::OwnedList dependents = ServiceListNew();
    if (!dependents || VLIBServiceReverseTraversal(szService, dependents.ptr()) != 0 ||
        VLIBServiceStatusSelect(dependents.get(), VEXA_SERVICE_STATUS_ENABLED, nullptr) != 0) {
        return -1;
    }
    if (!blForce && dependents.get()->count > 0) {
        VLIBC_LOG("enabled service [%s] depends on [%s]", VLIBCSzListGet(dependents.get(), 0), szService);
        VLIBC_ERR(VEXA_ERR_SERVICE_DEPENDENCY);
        return -1;
    }
    if (VLIBCSzListPush(dependents.ptr(), szService) < 0) {
        return -1;
    }
    // The run key goes first, so that the job action counts the service no
    // longer among the users of its shared jobs.
    for (int i = 0; i < dependents.get()->count; ++i) {
        const char *service = VLIBCSzListGet(dependents.get(), i);
        if (VLIBServicecfgServiceRunkeySet(service, VEXA_SERVICE_RUNKEY_NO) != 0 ||
            VLIBServiceInitjobAction(service, VEXA_SERVICE_INITJOB_STOP) != 0) {
            VLIBC_LOG("failed to stop [%s] " VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
