// VEXAEBoxUnitIsPowerOn, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitIsPowerOn(EBOX_HANDLE *pUnit, unsigned int *puValue)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::IsPowerOn>(pUnit, -1, puValue);
}
