// VEXAEBoxUnitPowerBtnDisableSet, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pUnit, int blDisable)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::PowerBtnDisableSet>(pUnit, 0, blDisable);
}
