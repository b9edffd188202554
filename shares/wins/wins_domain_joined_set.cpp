// Whether a domain is joined, for the rest of the system, and winbind with
// it.
#include "vexa/service.h"
#include "vexa/servicecfg.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "wins_int.h"

int VLIBWinsDomainJoinedSet(int joined)
{
    if (!joined) {
        if (VLIBCConfInfoSetKeyValue("domainjoined", "no") != 0) {
            return -1;
        }
        return VLIBServiceStop("winbindd", 0) == 0 ? 0 : -1;
    }
    if (VLIBCConfInfoSetKeyValue("domainjoined", "yes") != 0) {
        return -1;
    }
    // Paused for a reason (the join itself): it comes back with the
    // resume of that reason, so it is only marked to run.
    vlibc::OwnedList reasons(VLIBCSzListAlloc(512));
    if (reasons && VLIBServicecfgConfigInfoGet("winbindd", VEXA_SERVICECFG_CUSTOM, reasons.ptr()) == 0 &&
        reasons.get()->count > 0) {
        return VLIBServicecfgServiceRunkeySet("winbindd", VEXA_SERVICE_RUNKEY_YES) == 0 ? 0 : -1;
    }
    return VLIBServiceStart("winbindd", 0) == 0 ? 0 : -1;
}
