// VEXAEBoxUnitIsPowerBtnDisabled, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pUnit)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::IsPowerBtnDisabled>(pUnit, 0);
}
