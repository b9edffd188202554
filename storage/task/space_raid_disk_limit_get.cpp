// How many disks each RAID level takes.
#include "task_int.h"

// Presets 0 and no upper limit, then overwrites them from the table row of the level, so a level
// without a row keeps the presets. RAID1 gives 1 to 4, RAID5 gives 3 and up. The component size is
// not touched.
void VEXASpaceRaidDiskLimitGet(int level, SPACE_CAN_DO *pAnswer)
{
    if (!pAnswer) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return;
    }
    static constexpr struct {
        int level;
        int minDisks;
        int maxDisks;
    } kLimits[] = {
        {RAID_LEVEL_RAID0, 2, SPACE_CAN_DO_NO_LIMIT},  {RAID_LEVEL_RAID1, 1, 4},
        {RAID_LEVEL_RAID5, 3, SPACE_CAN_DO_NO_LIMIT},  {RAID_LEVEL_RAID6, 4, SPACE_CAN_DO_NO_LIMIT},
        {RAID_LEVEL_RAID10, 4, SPACE_CAN_DO_NO_LIMIT}, {RAID_LEVEL_LINEAR, 2, SPACE_CAN_DO_NO_LIMIT},
    };
    pAnswer->minDisks = 0;
    pAnswer->maxDisks = SPACE_CAN_DO_NO_LIMIT;
    for (const auto &row : kLimits) {
        if (row.level == level) {
            pAnswer->minDisks = row.minDisks;
            pAnswer->maxDisks = row.maxDisks;
        }
    }
}
