// Telling the program that drives a task how it goes.
#include "task_int.h"

// Hands progress to the requester's callback and does nothing without one. Step and value go out
// directly, while a disk name is wrapped by TaskListNotify in a one-item list. That list is
// released on return, so a callback must not keep it, and if it cannot be built the callback is
// not called.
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
    if (pRequest) {
        storage::internal::TaskListNotify(pRequest->pfnProgress, value, szDisk, nullptr);
    }
}

namespace storage::internal {

void TaskListNotify(SPACE_TASK_CALLBACK pfnProgress, int code, const char *szItem, const char *szSpace)
{
    if (!pfnProgress) {
        return;
    }
    vlibc::OwnedList items(VLIBCSzListAlloc(128));
    if (!items || (szItem && VLIBCSzListPush(items.ptr(), szItem) < 0)) {
        VLIBC_LOG("failed to alloc disks");
        return;
    }
    const SPACE_TASK_NOTIFY notify{code, 0, items.get(), szSpace};
    pfnProgress(&notify);
}

} // namespace storage::internal
