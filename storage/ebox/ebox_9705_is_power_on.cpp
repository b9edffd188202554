// Power state and power supplies of a 9705 unit: register 18 bit 0x20 (on)
// and bits 0x40, 0x80 (supply 1 and 2 good).
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

// Answers 1 for on, 0 for off and -1 for a failure. In error mode the unit counts as on without a
// read.
int VEXAEBox9705IsPowerOn(EBOX_HANDLE *pHandle, unsigned int *puValue)
{
    (void)puValue;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : -1;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 18, value)) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return -1;
    }
    return (value & 0x20) ? 1 : 0;
}

// The return value counts the good supplies and *piBits names them: a register value of 0x60 gives
// 1 with *piBits 0x1, and 0xE0 gives 2 with 0x3. Error mode answers 255 with *piBits 0.
int VEXAEBox9705RedundantPowerStatGet(EBOX_HANDLE *pHandle, int *piBits)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != piBits, -1);
    *piBits = 0;
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 255 : -1;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return -1;
    }
    // This call takes and releases the semaphore itself, so the read below is a second, separate
    // hold.
    const int on = pHandle->IsPowerOn(pHandle, nullptr);
    if (on < 1) {
        return on;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 18, value)) {
        return -1;
    }
    int good = 0;
    if (value & 0x40) {
        *piBits |= 0x1;
        ++good;
    }
    if (value & 0x80) {
        *piBits |= 0x2;
        ++good;
    }
    return good;
}
