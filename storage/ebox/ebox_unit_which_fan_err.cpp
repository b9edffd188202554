// VEXAEBoxUnitWhichFanErr, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitWhichFanErr(EBOX_HANDLE *pUnit, unsigned int *puValue)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::WhichFanErr>(pUnit, -1, puValue);
}
