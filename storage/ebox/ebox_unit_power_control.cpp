// VEXAEBoxUnitPowerControl, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitPowerControl(EBOX_HANDLE *pUnit, int blOn)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::PowerControl>(pUnit, 0, blOn);
}
