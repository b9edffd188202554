// Takes one reason away from a paused service; the service resumes once no
// reason is left.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

// Edits the custom array in the service's file and leaves the resuming to VLIBServiceResume. A
// reason that is not listed causes no write, and the count of what remains still decides.
int VLIBServiceResumeByReason(const char *szServ, const char *szReason)
{
    VLIBC_CHECK_ARG(((void *)0) != szServ, -1);
    VLIBC_CHECK_ARG(NULL != szReason, -1);
    if (!ServiceIsSwitchable(szServ)) {
        return -1;
    }
    vlibc::OwnedList reasons = ServiceListNew();
    if (!reasons || VLIBServicecfgConfigInfoGet(szServ, VEXA_SERVICECFG_CUSTOM, reasons.ptr()) != 0) {
        return -1;
    }
    const int at = VLIBCSzListFind(reasons.get(), szReason);
    if (at >= 0) {
        VLIBCSzListRemove(reasons.get(), at);
        // Saved before the resume, since the start reads the file again and refuses while a reason
        // stands there.
        if (VLIBServicecfgConfigInfoSet(szServ, VEXA_SERVICECFG_CUSTOM, reasons.get()) != 0) {
            return -1;
        }
    }
    return reasons.get()->count == 0 ? VLIBServiceResume(szServ) : 0;
}
