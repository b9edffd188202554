// VEXAEBoxUnitGPIOAddrGet, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

int VEXAEBoxUnitGPIOAddrGet(EBOX_HANDLE *pUnit, int iGpio)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::GPIOAddrGet>(pUnit, iGpio, iGpio);
}
