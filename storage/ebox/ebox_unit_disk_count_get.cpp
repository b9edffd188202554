// The disks of a unit: the sum over its chips.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

// Adds up what the chips behind the unit handle report, skipping a chip without the operation, and
// answers -1 as soon as one fails, so a partial sum is never returned.
int VEXAEBoxUnitDiskCountGet(EBOX_HANDLE *pUnit)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, -1);
    int disks = 0;
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (!chip->MaxDiskGet) {
            continue;
        }
        const int chipDisks = chip->MaxDiskGet(chip);
        if (chipDisks < 0) {
            VLIBC_LOG("failed to get disk number of host %u", static_cast<unsigned>(chip->hostNumber));
            return -1;
        }
        disks += chipDisks;
    }
    return disks;
}
