// Starts a service with everything it requires, requirements first, after
// stopping the services that conflict with any of them. Unless forced, a
// disabled requirement or an enabled conflicting service refuses the start
// before anything is changed.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

// Gathers the requirements and the conflicting services, checks them, then stops the conflicts and
// starts what is not yet running. The lists are narrowed by status first, so the refusals and both
// loops see only services that matter. A failure inside the loops ends the call and leaves the
// services already switched as they are.
int VLIBServiceStart(const char *szService, int blForce)
{
    int status = 0;
    if (ServiceSwitchableStatus(szService, &status) != 0) {
        return -1;
    }
    // Disabled and paused services go on as well; the run key written in the last loop is what
    // enables them.
    if (status == VEXA_SERVICE_STATUS_RUNNING) {
        return 0;
    }
    vlibc::OwnedList required = ServiceListNew();
    vlibc::OwnedList conflicts = ServiceListNew();
    vlibc::OwnedList disabled = ServiceListNew();
    // The order counts: the disabled requirements are copied out before the next call narrows the
    // required list in place.
    if (!required || !conflicts || !disabled ||
        VLIBServicecfgDependencyGet(szService, required.ptr(), conflicts.ptr()) != 0 ||
        VLIBServiceStatusSelect(required.get(), VEXA_SERVICE_STATUS_DISABLED, disabled.ptr()) != 0 ||
        VLIBServiceStatusSelect(required.get(), VEXA_SERVICE_STATUS_NOT_RUNNING, nullptr) != 0 ||
        VLIBServiceStatusSelect(conflicts.get(), VEXA_SERVICE_STATUS_ENABLED, nullptr) != 0) {
        return -1;
    }
    if (!blForce) {
        if (disabled.get()->count > 0) {
            VLIBC_LOG("[%s] requires disabled service [%s]", szService, VLIBCSzListGet(disabled.get(), 0));
            VLIBC_ERR(VEXA_ERR_SERVICE_DEPENDENCY);
            return -1;
        }
        if (conflicts.get()->count > 0) {
            VLIBC_LOG("[%s] conflicts with enabled service [%s]", szService, VLIBCSzListGet(conflicts.get(), 0));
            VLIBC_ERR(VEXA_ERR_SERVICE_CONFLICT);
            return -1;
        }
    }
    // Appended last, so that it starts after its requirements.
    if (VLIBCSzListPush(required.ptr(), szService) < 0) {
        return -1;
    }
    // Forced, so enabled dependents of a conflicting service are stopped with it instead of
    // refusing.
    for (int i = 0; i < conflicts.get()->count; ++i) {
        if (VLIBServiceStop(VLIBCSzListGet(conflicts.get(), i), 1) != 0) {
            return -1;
        }
    }
    for (int i = 0; i < required.get()->count; ++i) {
        const char *service = VLIBCSzListGet(required.get(), i);
        // The run key becomes yes only once the job action has succeeded.
        if (VLIBServiceInitjobAction(service, VEXA_SERVICE_INITJOB_START) != 0 ||
            VLIBServicecfgServiceRunkeySet(service, VEXA_SERVICE_RUNKEY_YES) != 0) {
            VLIBC_LOG("failed to start [%s] " VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
