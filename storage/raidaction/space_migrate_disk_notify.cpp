// Telling the program that drives a migration how it goes.
#include "raidaction_int.h"

void VEXASpaceMigrateDiskNotify(const SPACE_MIGRATE_REQUEST *pRequest, int code, const char *szText)
{
    if (!pRequest || !pRequest->pfnProgress) {
        return;
    }
    vlibc::OwnedList disks(VLIBCSzListAlloc(128));
    if (!disks || (szText && VLIBCSzListPush(disks.ptr(), szText) < 0)) {
        VLIBC_LOG("failed to alloc disks");
        return;
    }
    const SPACE_TASK_NOTIFY notify{code, 0, disks.get(), pRequest->pSpace ? pRequest->pSpace->reference : nullptr};
    pRequest->pfnProgress(&notify);
}
