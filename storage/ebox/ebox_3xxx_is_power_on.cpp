// Power state and fan speed of a 3xxx unit, from GPIO 4.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

// Decodes GPIO 4 into the power state and a fan speed. Both functions answer error-handling mode
// without reading the chip: the unit then counts as on, with fan speed 6.
int VEXAEBox3xxxIsPowerOn(EBOX_HANDLE *pHandle, unsigned int *puValue)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : -1;
    }
    unsigned int value = 0;
    if (puValue) {
        value = *puValue;
    } else if (!storage::internal::EBoxLockedRead(pHandle, 4, value)) {
        return -1;
    }
    // The input is set while the unit is off.
    return (value & 0x02) ? 0 : 1;
}

int VEXAEBox3xxxFanSpeedGet(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 6 : 1;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 4, value)) {
        return 1;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_LOG("IsPowerOn is not implemented");
        return 1;
    }
    // Handing over the value just read spares a second locked read and judges power and fan on the
    // same sample. Bit 0x01 is the fan failure input, so an off unit and a failed fan both give 1.
    if (pHandle->IsPowerOn(pHandle, &value) != 1 || (value & 0x01)) {
        return 1;
    }
    return (value & 0x08) ? 4 : 6;
}
