// VEXAEBoxUnitFanControl, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitFanControl(EBOX_HANDLE *pUnit, int iMode)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::FanControl>(pUnit, 0, iMode);
}
