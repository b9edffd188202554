// Pauses a service for a reason, such as a domain join rewriting the file
// sharing settings. The reason is kept among the service's custom
// resources, which are never available: the service cannot start until
// every reason is gone again.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicePauseByReason(const char *szServ, const char *szReason)
{
    VLIBC_CHECK_ARG(((void *)0) != szServ, -1);
    VLIBC_CHECK_ARG(NULL != szReason, -1);
    if (!ServiceIsSwitchable(szServ)) {
        return -1;
    }
    const int found = VLIBServicecfgConfigInfoFind(szServ, szReason, VEXA_SERVICECFG_CUSTOM);
    if (found < 0) {
        return -1;
    }
    if (found == 0) {
        vlibc::OwnedList reasons = ServiceListNew();
        if (!reasons || VLIBServicecfgConfigInfoGet(szServ, VEXA_SERVICECFG_CUSTOM, reasons.ptr()) != 0 ||
            VLIBCSzListPush(reasons.ptr(), szReason) < 0 ||
            VLIBServicecfgConfigInfoSet(szServ, VEXA_SERVICECFG_CUSTOM, reasons.get()) != 0) {
            return -1;
        }
    }
    return VLIBServicePause(szServ);
}
