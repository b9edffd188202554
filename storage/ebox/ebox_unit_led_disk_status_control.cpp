// The disk LEDs of a unit, spread over its chips in chain order.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

int VEXAEBoxUnitLedDiskStatusControl(EBOX_HANDLE *pUnit, int iType, int iDisk)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    // The index is compared as an unsigned number, so that a chip that
    // cannot count its disks (-1) takes every index that reaches it.
    auto remaining = static_cast<unsigned int>(iDisk);
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        const int disks = VEXAEBoxMaxDiskGet(chip);
        if (remaining < static_cast<unsigned int>(disks) && chip->LedDiskStatusControl) {
            return chip->LedDiskStatusControl(chip, iType, static_cast<int>(remaining));
        }
        remaining -= static_cast<unsigned int>(disks);
    }
    return 0;
}

int VEXAEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *pUnit, int iType)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    int result = 0;
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (chip->LedDiskStatusAllControl) {
            result = chip->LedDiskStatusAllControl(chip, iType);
        }
    }
    return result;
}

int VEXAEBoxUnitLedDiskLight(EBOX_HANDLE *pUnit, int blOn)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (chip->LedDiskLight && chip->LedDiskLight(chip, blOn) != 1) {
            return 0;
        }
    }
    return 1;
}
