// VEXAEBoxUnitWriteGPIO, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitWriteGPIO(EBOX_HANDLE *pUnit, unsigned int uRequest)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::WriteGPIO>(pUnit, 0, uRequest);
}
