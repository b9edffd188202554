// VEXAEBoxUnitReadGPIO, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitReadGPIO(EBOX_HANDLE *pUnit, int iGpio, unsigned int *puValue)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::ReadGPIO>(pUnit, 0, iGpio, puValue);
}
