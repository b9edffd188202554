// Whether one array can take a task, and what disks it then needs.
#include "task_int.h"

namespace storage::internal {

// Decides from the state of one array whether it can take a task. VEXASpaceIsRaidCanDo turns away
// busy arrays, and degraded ones unless the task is a repair, then Decide maps task and level to a
// Verdict whose limits go to the caller's answer. TaskMemberCount serves both steps and counts an
// array without a member list as 0.
int TaskMemberCount(const RAID_INFO *pRaid, int mask)
{
    return pRaid->pDisks ? VEXARaidDiskCount(pRaid->pDisks, mask) : 0;
}

} // namespace storage::internal

namespace {

using storage::internal::TaskMemberCount;

// The defaults are a refusal, so "return {}" in Decide means no, with both limits 0.
struct Verdict {
    bool yes = false;
    int maxDisks = 0;
    int minDisks = 0;
};

Verdict Yes(int maxDisks, int minDisks)
{
    return {true, maxDisks, minDisks};
}

Verdict Decide(int task, const RAID_INFO *r)
{
    const bool normal = r->status == RAID_STATUS_NORMAL;
    const int level = r->level;
    switch (task) {
    case SPACE_TASK_REPAIR: {
        if (r->status != RAID_STATUS_DEGRADED) {
            return {};
        }
        // Four raid disks with three in sync leave 4 - 3 = 1, so exactly one disk is taken. With
        // two missing, one or two are.
        const int missing = r->raidDisks - TaskMemberCount(r, RAID_DISK_IN_SYNC);
        return missing > 0 ? Yes(missing, 1) : Verdict{};
    }
    case SPACE_TASK_EXPAND:
        if (normal && (level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6 || level == RAID_LEVEL_LINEAR)) {
            return Yes(SPACE_CAN_DO_ANY_COUNT, 1);
        }
        return {};
    case SPACE_TASK_CHANGE:
        if (normal && level != RAID_LEVEL_RAID0 && level != RAID_LEVEL_RAID10 && level != RAID_LEVEL_LINEAR) {
            return Yes(0, 0);
        }
        return {};
    case SPACE_TASK_ADD_MIRROR:
        // One disk plus at most three gives four, the same ceiling the level table sets for RAID1.
        return level == RAID_LEVEL_RAID1 && r->raidDisks == 1 ? Yes(3, 1) : Verdict{};
    case SPACE_TASK_RAID1_TO_THREE:
        if (level == RAID_LEVEL_RAID1) {
            // The minimum is what the mirror lacks to reach three: 2 for one disk, 1 for two, 0
            // from three on.
            return Yes(SPACE_CAN_DO_ANY_COUNT, r->raidDisks < 3 ? 3 - r->raidDisks : 0);
        }
        return {};
    case SPACE_TASK_ADD_SPARE:
        if (level == RAID_LEVEL_RAID5) {
            return Yes(SPACE_CAN_DO_ANY_COUNT, TaskMemberCount(r, RAID_DISK_HOT_SPARE) == 0 ? 1 : 0);
        }
        return {};
    case SPACE_TASK_RAID1_TO_FOUR:
        // Two disks leave room for two more and three for one. A single-disk mirror and one that
        // already has four are refused.
        if (level == RAID_LEVEL_RAID1 && r->raidDisks >= 2 && 4 - r->raidDisks > 0) {
            return Yes(4 - r->raidDisks, 1);
        }
        return {};
    case SPACE_TASK_RAID1_OR_SPARE:
        if (level == RAID_LEVEL_RAID1) {
            return Yes(SPACE_CAN_DO_ANY_COUNT, 4 - r->raidDisks);
        }
        if (level == RAID_LEVEL_RAID5 && r->spareDisks == 0) {
            return Yes(1, 1);
        }
        return {};
    case SPACE_TASK_PARITY_OP:
        return normal && (level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6) ? Yes(0, 0) : Verdict{};
    default:
        VLIBC_LOG("Bad parameters: task: %d", task);
        return {};
    }
}

} // namespace

int VEXASpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_CAN_DO *pAnswer)
{
    if (!pRaid) {
        VLIBC_LOG("Bad parameters: task: %d", task);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    // An array that is syncing or has a failing or rebuilding member takes
    // nothing new, and a degraded one only its repair.
    if (pRaid->sync.state != RAID_SYNC_IDLE || TaskMemberCount(pRaid, RAID_DISK_ERROR | RAID_DISK_REBUILDING) > 0) {
        return 0;
    }
    if (pRaid->status == RAID_STATUS_DEGRADED && task != SPACE_TASK_REPAIR) {
        return 0;
    }
    const Verdict verdict = Decide(task, pRaid);
    // A refusal by Decide still writes the answer, with zero counts and the component size. The
    // early returns above leave it untouched.
    if (pAnswer) {
        pAnswer->maxDisks = verdict.yes ? verdict.maxDisks : 0;
        pAnswer->minDisks = verdict.yes ? verdict.minDisks : 0;
        pAnswer->componentSize = pRaid->componentSize;
    }
    return verdict.yes ? 1 : 0;
}
