// The check of a task on a space: a repair of given arrays, or disks added.
#include "task_int.h"

int VEXASpaceActionCheck(int task, const SPACE_TASK_REQUEST *pRequest)
{
    if (!pRequest || !pRequest->pSpace) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    const int deviceType = pRequest->pSpace->deviceType;
    if ((deviceType == SPACE_DEVICE_ARRAY && pRequest->pRepairList) || deviceType == SPACE_DEVICE_PARTITION3_VG) {
        return VEXASpaceRepairCheck(task, pRequest);
    }
    return VEXASpaceExpandCheck(task, pRequest);
}
