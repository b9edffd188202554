// One action on all init jobs of a service. Jobs that several services
// share stay running while another enabled service uses them; brand-new
// start-stop jobs are always restarted rather than started, so that they
// take on the set of services now enabled; jobs that cannot reread their
// settings in place are restarted instead of reloaded.
#include "service_int.h"
#include "servicecfg/servicecfg_int.h"
#include "vexa/servicecfg.h"
#include "vexa/servicectl.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

// Runs the operation on every job of the list that `skip` does not hold:
// 0, or -1 at the first failure.
int EachJob(const VLIBC_SZ_LIST *pJobs, int kind, int (*op)(const char *, int), const VLIBC_SZ_LIST *pSkip = nullptr)
{
    for (int i = 0; i < pJobs->count; ++i) {
        const char *job = VLIBCSzListGet(pJobs, i);
        if (pSkip && VLIBCSzListFind(pSkip, job) >= 0) {
            continue;
        }
        if (op(job, kind) != 0) {
            return -1;
        }
    }
    return 0;
}

// The brand-new start-stop jobs among the list.
vlibc::OwnedList BrandNewOf(const VLIBC_SZ_LIST *pJobs)
{
    vlibc::OwnedList brandNew = ServiceListNew();
    if (brandNew) {
        VLIBServiceIsBrandNewStartStopJob(pJobs, brandNew.ptr());
    }
    return brandNew;
}

int CheckStatus(const char *szService)
{
    if (VLIBServiceCheckStatus(szService) != 1) {
        VLIBC_LOG("VLIBServiceCheckStatus failed, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int Restart(const char *szService, const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv)
{
    if (InitJobRestart(pUpstart, pSysv) != 0) {
        VLIBC_LOG("InitJobRestart failed, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return CheckStatus(szService);
}

// Reloads, from the last to the first, the jobs that can reread their
// settings, and takes them out of the list: what is left must restart.
int ReloadInPlace(VLIBC_SZ_LIST *pJobs, int kind, const VLIBC_SZ_LIST *pRestartOnly)
{
    for (int i = pJobs->count - 1; i >= 0; --i) {
        const char *job = VLIBCSzListGet(pJobs, i);
        if (VLIBCSzListFind(pRestartOnly, job) >= 0) {
            continue;
        }
        if (VLIBServicectlReload(job, kind) != 0) {
            return -1;
        }
        VLIBCSzListRemove(pJobs, i);
    }
    return 0;
}

int Reload(const char *szService, VLIBC_SZ_LIST *pUpstart, VLIBC_SZ_LIST *pSysv)
{
    vlibc::OwnedList restartOnly = ServiceListNew();
    if (!restartOnly) {
        return -1;
    }
    // Without the global settings no job is known to need a restart.
    ServicecfgGlobalListRead("hup-replace-by-restart-job", restartOnly.ptr());
    if (ReloadInPlace(pUpstart, VEXA_SERVICECTL_UPSTART, restartOnly.get()) != 0 ||
        ReloadInPlace(pSysv, VEXA_SERVICECTL_SYSV, restartOnly.get()) != 0) {
        return -1;
    }
    return Restart(szService, pUpstart, pSysv);
}

// Stops the jobs of the list that no enabled service uses any more; those
// among the brand-new ones leave that list, so that only the brand-new
// jobs still in use are restarted afterwards.
int StopUnused(const VLIBC_SZ_LIST *pJobs, int type, int kind, VLIBC_SZ_LIST *pBrandNew)
{
    for (int i = 0; i < pJobs->count; ++i) {
        const char *job = VLIBCSzListGet(pJobs, i);
        const int users = VLIBServiceInitjobReferenceCount(job, type);
        if (users < 0) {
            return -1;
        }
        if (users >= 1) {
            continue;
        }
        const int at = VLIBCSzListFind(pBrandNew, job);
        if (at >= 0) {
            VLIBCSzListRemove(pBrandNew, at);
        }
        if (VLIBServicectlStop(job, kind) != 0) {
            return -1;
        }
    }
    return 0;
}

int Stop(const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv)
{
    vlibc::OwnedList brandNewUpstart = BrandNewOf(pUpstart);
    vlibc::OwnedList brandNewSysv = BrandNewOf(pSysv);
    if (!brandNewUpstart || !brandNewSysv ||
        StopUnused(pUpstart, VEXA_SERVICECFG_UPSTART, VEXA_SERVICECTL_UPSTART, brandNewUpstart.get()) != 0 ||
        StopUnused(pSysv, VEXA_SERVICECFG_SYSV, VEXA_SERVICECTL_SYSV, brandNewSysv.get()) != 0) {
        return -1;
    }
    return EachJob(brandNewUpstart.get(), VEXA_SERVICECTL_UPSTART, VLIBServicectlRestart) == 0 &&
                   EachJob(brandNewSysv.get(), VEXA_SERVICECTL_SYSV, VLIBServicectlRestart) == 0
               ? 0
               : -1;
}

} // namespace

namespace services::internal {

int InitJobStart(const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv)
{
    vlibc::OwnedList brandNewUpstart = BrandNewOf(pUpstart);
    vlibc::OwnedList brandNewSysv = BrandNewOf(pSysv);
    if (!brandNewUpstart || !brandNewSysv) {
        return -1;
    }
    return EachJob(pUpstart, VEXA_SERVICECTL_UPSTART, VLIBServicectlStart, brandNewUpstart.get()) == 0 &&
                   EachJob(pSysv, VEXA_SERVICECTL_SYSV, VLIBServicectlStart, brandNewSysv.get()) == 0 &&
                   EachJob(brandNewUpstart.get(), VEXA_SERVICECTL_UPSTART, VLIBServicectlRestart) == 0 &&
                   EachJob(brandNewSysv.get(), VEXA_SERVICECTL_SYSV, VLIBServicectlRestart) == 0
               ? 0
               : -1;
}

int InitJobRestart(const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv)
{
    if (EachJob(pUpstart, VEXA_SERVICECTL_UPSTART, VLIBServicectlStop) != 0 ||
        EachJob(pSysv, VEXA_SERVICECTL_SYSV, VLIBServicectlStop) != 0) {
        return -1;
    }
    return InitJobStart(pUpstart, pSysv);
}

} // namespace services::internal

int VLIBServiceInitjobAction(const char *szService, int action)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(VEXA_SERVICE_INITJOB_START <= action && action <= VEXA_SERVICE_INITJOB_PAUSE, -1);
    vlibc::OwnedList upstart = ServiceListNew();
    vlibc::OwnedList sysv = ServiceListNew();
    if (!upstart || !sysv || VLIBServicecfgConfigInfoGet(szService, VEXA_SERVICECFG_UPSTART, upstart.ptr()) != 0 ||
        VLIBServicecfgConfigInfoGet(szService, VEXA_SERVICECFG_SYSV, sysv.ptr()) != 0) {
        return -1;
    }
    switch (action) {
    case VEXA_SERVICE_INITJOB_START:
        return InitJobStart(upstart.get(), sysv.get()) == 0 ? CheckStatus(szService) : -1;
    case VEXA_SERVICE_INITJOB_RESTART:
        return Restart(szService, upstart.get(), sysv.get());
    case VEXA_SERVICE_INITJOB_RELOAD:
        return Reload(szService, upstart.get(), sysv.get());
    default: // stop, and the stop of a pause
        return Stop(upstart.get(), sysv.get());
    }
}
