// Telling the program that drives a task how it goes.
#include "task_int.h"

void VEXASpaceTaskProgressNotify(const SPACE_TASK_REQUEST *pRequest, int step, int value)
{
    if (!pRequest || !pRequest->pfnProgress) {
        return;
    }
    const SPACE_TASK_NOTIFY notify{step, value, nullptr, nullptr};
    pRequest->pfnProgress(&notify);
}

void VEXASpaceTaskDiskNotify(const SPACE_TASK_REQUEST *pRequest, int value, const char *szDisk)
{
    if (!pRequest || !pRequest->pfnProgress) {
        return;
    }
    vlibc::OwnedList disks(VLIBCSzListAlloc(128));
    if (!disks || (szDisk && VLIBCSzListPush(disks.ptr(), szDisk) < 0)) {
        VLIBC_LOG("failed to alloc disks");
        return;
    }
    const SPACE_TASK_NOTIFY notify{value, 0, disks.get(), nullptr};
    pRequest->pfnProgress(&notify);
}
