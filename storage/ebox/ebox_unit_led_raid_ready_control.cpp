// VEXAEBoxUnitLedRaidReadyControl, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitLedRaidReadyControl(EBOX_HANDLE *pUnit, int iState)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::LedRaidReadyControl>(pUnit, 0, iState);
}
