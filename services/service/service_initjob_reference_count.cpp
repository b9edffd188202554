// How many enabled services use an init job: a job that several services
// share keeps running while any of them is enabled.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceInitjobReferenceCount(const char *szJob, int type)
{
    VLIBC_CHECK_ARG(((void *)0) != szJob, -1);
    VLIBC_CHECK_ARG(VEXA_SERVICECFG_UPSTART == type || VEXA_SERVICECFG_SYSV == type, -1);
    vlibc::OwnedList services = ServiceListNew();
    if (!services || VLIBServiceEnum(services.ptr()) != 0) {
        return -1;
    }
    int users = 0;
    for (int i = 0; i < services.get()->count; ++i) {
        const char *service = VLIBCSzListGet(services.get(), i);
        // A service whose run key cannot be read is not enabled.
        int runkey = 0;
        if (VLIBServicecfgServiceRunkeyGet(service, &runkey) == 0 && runkey == VEXA_SERVICE_RUNKEY_YES &&
            VLIBServicecfgConfigInfoFind(service, szJob, type) == 1) {
            ++users;
        }
    }
    return users;
}
