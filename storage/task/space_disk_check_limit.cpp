// Whether the offered disks are as many as a task needs.
#include "task_int.h"
#include "vexa/disk.h"

int VEXASpaceDiskCheckLimit(const VLIBC_SZ_LIST *pDisks, const SPACE_CAN_DO *pAnswer)
{
    if (!pDisks || !pAnswer) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Only disks that can hold a whole component count.
    int count = 0;
    for (int i = 0; i < pDisks->count; ++i) {
        const char *disk = VLIBCSzListGet(pDisks, i);
        uint64_t sectors = 0;
        // An unreadable disk is left out of the count instead of failing the check, so it can
        // still cause a shortage below.
        if (VEXADiskSizeGet(disk, &sectors) != 1) {
            VLIBC_LOG("Failed to get disk information '%s'", disk);
            continue;
        }
        if (pAnswer->componentSize == 0 || sectors * 512 >= pAnswer->componentSize) {
            ++count;
        }
    }
    // A negative limit means no bound on that side. With limits 2 and 4, three fitting disks pass
    // and five fail; disks that are too small count towards neither limit.
    if (pAnswer->minDisks >= 0 && count < pAnswer->minDisks) {
        VLIBC_LOG("Disks is not enough for building : diskCount=%d, minimal: %d", count, pAnswer->minDisks);
        return -1;
    }
    if (pAnswer->maxDisks >= 0 && count > pAnswer->maxDisks) {
        VLIBC_LOG("Disks count is too much for building : diskCount=%d, maximal: %d", count, pAnswer->maxDisks);
        return -1;
    }
    return 0;
}
