// Whether a service is up: all its init jobs run and its volumes and shares
// are there. Custom reasons do not count here: a paused service whose jobs
// still run is up.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vexa/servicectl.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr struct {
    int type;
    int kind;
} kJobLists[] = {
    {VEXA_SERVICECFG_UPSTART, VEXA_SERVICECTL_UPSTART},
    {VEXA_SERVICECFG_SYSV, VEXA_SERVICECTL_SYSV},
};

} // namespace

int VLIBServiceCheckStatus(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    for (const auto &jobs : kJobLists) {
        vlibc::OwnedList names = ServiceListNew();
        if (!names || VLIBServicecfgConfigInfoGet(szService, jobs.type, names.ptr()) != 0) {
            return -1;
        }
        for (int i = 0; i < names.get()->count; ++i) {
            if (VLIBServicectlIsJobRunning(VLIBCSzListGet(names.get(), i), jobs.kind) != 1) {
                return 0;
            }
        }
    }
    vlibc::OwnedList set = ServiceListNew();
    if (!set || VLIBCSzListPush(set.ptr(), szService) < 0) {
        return -1;
    }
    return VLIBServiceResourceTraversal(set.get(), VEXA_SERVICE_RESOURCE_VOLUME | VEXA_SERVICE_RESOURCE_SHARE, nullptr);
}
