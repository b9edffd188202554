// Whether a share can serve clients now.
#include "share_int.h"

// Loads the stored record by name and answers 0 when that fails, when the share is disabled, or
// when its encrypted and locked bits are both set; either bit alone does not block it.
int VEXAShareIsAvailable(const char *szName)
{
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    if (!szName || VEXAShareGet(szName, share.ptr()) != 0) {
        return 0;
    }
    const int status = share.get()->status;
    const bool bLocked = (status & (VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED)) ==
                         (VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED);
    return (status & VEXA_SHARE_STATUS_DISABLED) == 0 && !bLocked ? 1 : 0;
}
