// Whether disks may be added to a space: free, large enough and as many as
// the space takes.
#include "task_int.h"

// Returns 1 when every check passes and 0 for a refusal as well as for bad input. The disks must
// first be free and then large enough for the task. VEXASpaceCanDo comes before the count check
// because it is handed the answer whose limits that check then uses.
int VEXASpaceExpandCheck(int task, const SPACE_TASK_REQUEST *pRequest)
{
    if (!pRequest || !pRequest->pSpace || !pRequest->pDisks || pRequest->pDisks->count <= 0) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    if (VEXASpaceDiskIsInUse(pRequest->pDisks) != 0) {
        VLIBC_ERR(VEXA_ERR_TASK_DISK_IN_USE);
        VLIBC_LOG("stop expanding space, because 1 of disk is in used.");
        return 0;
    }
    if (VEXASpaceDiskIsSizeEnoughForAction(task, pRequest->pSpace, pRequest->pDisks) != 0) {
        VLIBC_LOG("disk size is not enough.");
        return 0;
    }
    SPACE_CAN_DO answer{};
    if (VEXASpaceCanDo(task, pRequest->pSpace, &answer) != 1) {
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return 0;
    }
    if (VEXASpaceDiskCheckLimit(pRequest->pDisks, &answer) != 0) {
        VLIBC_LOG("disk count is not enough.");
        return 0;
    }
    return 1;
}
