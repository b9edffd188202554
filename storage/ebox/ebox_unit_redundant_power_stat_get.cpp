// The unit operations of the power supplies and the power button, which
// tell a missing handle from a unit without the operation.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

int VEXAEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *pUnit, int *piBits)
{
    if (!pUnit || !piBits) {
        VLIBC_LOG("Wrong parameter");
        return -1;
    }
    EBOX_HANDLE *chip = pUnit->next;
    if (!chip) {
        return -1;
    }
    return chip->RedundantPowerStatGet ? chip->RedundantPowerStatGet(chip, piBits) : 0;
}

int VEXAEBoxUnitPsuBuzzerMute(EBOX_HANDLE *pUnit)
{
    if (!pUnit) {
        VLIBC_LOG("Wrong parameter");
        return -1;
    }
    EBOX_HANDLE *chip = pUnit->next;
    return chip && chip->PsuBuzzerMute ? chip->PsuBuzzerMute(chip) : -1;
}

int VEXAEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *pUnit)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, -1);
    EBOX_HANDLE *chip = pUnit->next;
    if (!chip) {
        return -1;
    }
    return chip->IsPowerBtnDisabled ? 1 : 0;
}
