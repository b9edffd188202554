// Whether a space can take a task, by its device type.
#include "task_int.h"

namespace {

// pAnswer may be null when the caller wants only yes or no. A component size of 0 sets no size
// demand in VEXASpaceDiskCheckLimit.
void Answer(SPACE_CAN_DO *pAnswer, int maxDisks, int minDisks, uint64_t componentSize = 0)
{
    if (pAnswer) {
        pAnswer->maxDisks = maxDisks;
        pAnswer->minDisks = minDisks;
        pAnswer->componentSize = componentSize;
    }
}

// The first array that can take the task, its answer in *pAnswer.
bool FirstArrayCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer)
{
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        // A fresh answer for each array keeps values left by one that refused from reaching the
        // caller.
        SPACE_CAN_DO answer{};
        if (node->pInfo && VEXASpaceIsRaidCanDo(task, node->pInfo, &answer) == 1) {
            if (pAnswer) {
                *pAnswer = answer;
            }
            return true;
        }
    }
    return false;
}

bool HasArrays(const SPACE_INFO *pSpace)
{
    return pSpace->pRaidList && VEXARaidListCount(pSpace->pRaidList) > 0;
}

// Judges the space mostly by its own flags; only the parity task asks the single arrays.
int MultiArrayCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer)
{
    if (VEXASpaceIsCrashed(pSpace) || !HasArrays(pSpace)) {
        return 0;
    }
    int missing = 0;
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        // Keeps the largest gap, not the sum as MixedArraysCanDo does: arrays with 4 of 5 and 3 of
        // 5 members active give 2.
        if (node->pInfo && node->pInfo->raidDisks - node->pInfo->activeDisks > missing) {
            missing = node->pInfo->raidDisks - node->pInfo->activeDisks;
        }
    }
    switch (task) {
    // Says yes without filling *pAnswer, so the caller must not rely on its contents after this
    // task.
    case SPACE_TASK_BUILD:
        return 1;
    case SPACE_TASK_REPAIR:
        // Tests the one bit, so other flags next to it do not prevent a repair; ArraysCanDo
        // compares the whole value instead.
        if (!(pSpace->statusFlags & SPACE_STATUS_DEGRADED)) {
            return 0;
        }
        Answer(pAnswer, missing, 1);
        return 1;
    case SPACE_TASK_EXPAND:
        if (pSpace->statusFlags != 0) {
            return 0;
        }
        Answer(pAnswer, SPACE_CAN_DO_ANY_COUNT, 1);
        return 1;
    case SPACE_TASK_PARITY_OP:
        return pSpace->statusFlags == 0 && FirstArrayCanDo(task, pSpace, pAnswer) ? 1 : 0;
    default:
        return 0;
    }
}

// One array, or several arrays of whole disks or plain data partitions:
// the space's flags must be exactly those of the task.
int ArraysCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer, bool changeAnyFlags)
{
    if (!HasArrays(pSpace) || VEXASpaceIsCrashed(pSpace)) {
        return 0;
    }
    const int wanted = task == SPACE_TASK_REPAIR ? SPACE_STATUS_DEGRADED : 0;
    // A repair needs the degraded flag and no other, the remaining tasks need no flag at all.
    // changeAnyFlags lifts this for SPACE_TASK_CHANGE alone; a crashed space has already been
    // refused above.
    if (!(changeAnyFlags && task == SPACE_TASK_CHANGE) && pSpace->statusFlags != wanted) {
        return 0;
    }
    return FirstArrayCanDo(task, pSpace, pAnswer) ? 1 : 0;
}

int MixedArraysCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer)
{
    if (!HasArrays(pSpace)) {
        return 0;
    }
    switch (task) {
    case SPACE_TASK_EXPAND:
    case SPACE_TASK_CHANGE: {
        // The first array that accepts decides for the space, but only its component size is
        // passed on; the disk counts are set here.
        SPACE_CAN_DO first{};
        if (pSpace->statusFlags != 0 || !FirstArrayCanDo(task, pSpace, &first)) {
            return 0;
        }
        Answer(pAnswer, SPACE_CAN_DO_ANY_COUNT, task == SPACE_TASK_EXPAND ? 1 : SPACE_CAN_DO_ANY_COUNT,
               first.componentSize);
        return 1;
    }
    case SPACE_TASK_REPAIR: {
        if (VEXASpaceIsCrashed(pSpace)) {
            return 0;
        }
        // Every degraded array is repaired in one go: the disks of all of
        // them together.
        int sum = 0;
        // Kept apart from the sum, which would stay 0 if an accepting array reported no disks.
        bool any = false;
        uint64_t componentSize = 0;
        for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
            SPACE_CAN_DO answer{};
            if (node->pInfo && VEXASpaceIsRaidCanDo(task, node->pInfo, &answer) == 1) {
                if (!any) {
                    componentSize = answer.componentSize;
                }
                any = true;
                sum += answer.maxDisks;
            }
        }
        if (!any) {
            return 0;
        }
        // Arrays asking for 1 and 2 disks give a maximum of 3, yet a single disk is enough to
        // start. The component size is that of the first accepting array.
        Answer(pAnswer, sum, 1, componentSize);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

// Returns 1 when the task is possible, 0 when it is not or the device type is not handled, and -1
// only for a null space. Callers must therefore compare with 1 and not merely test for non-zero.
int VEXASpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters for task: %d", task);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_MULTI_ARRAY:
        return MultiArrayCanDo(task, pSpace, pAnswer);
    case SPACE_DEVICE_ARRAY:
    case SPACE_DEVICE_HIGH_ARRAYS:
        return ArraysCanDo(task, pSpace, pAnswer, false);
    case SPACE_DEVICE_MIXED_ARRAYS:
        return MixedArraysCanDo(task, pSpace, pAnswer);
    case SPACE_DEVICE_PARTITION3_VG:
        return ArraysCanDo(task, pSpace, pAnswer, true);
    default:
        return 0;
    }
}
