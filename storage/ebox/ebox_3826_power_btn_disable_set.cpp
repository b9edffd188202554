// The power-button lock and the mode switch of the 3826 chips (QE735,
// QE435): GPIO 5 bits 0x10 and 0x20, the lock written as 0x8000 of the
// output word.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// Locks or frees the power button and reads the lock and the mode switch back. The setter compares
// the wish with the handle's own IsPowerBtnDisabled and writes through EBox3xxxOutputSet only on a
// difference.
constexpr unsigned int kButtonLock = 0x8000;

} // namespace

int VEXAEBox3826PowerBtnDisableSet(EBOX_HANDLE *pHandle, int blDisable)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : 0;
    }
    if (!pHandle->IsPowerBtnDisabled) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    // Any non-zero request becomes 1, so that it can be compared with the state read back.
    const int wish = blDisable ? 1 : 0;
    const int state = pHandle->IsPowerBtnDisabled(pHandle);
    if (state < 0) {
        return 0;
    }
    if (state == wish) {
        return 1;
    }
    // The mask is the lock bit alone, so a value of 0 frees the button and the other outputs are
    // written back as read.
    return storage::internal::EBox3xxxOutputSet(pHandle, kButtonLock, {wish ? kButtonLock : 0});
}

int VEXAEBox3826IsPowerBtnDisabled(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    return storage::internal::EBoxLockedBit(pHandle, 5, 0x10, 0);
}

int VEXAEBox3826SwitchModeGet(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode == 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        // Error-handling mode has its own code here, apart from the -1 of a failed read.
        return -2;
    }
    if (errorMode < 0) {
        return -1;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 5, value)) {
        return -1;
    }
    return (value & 0x20) ? 1 : 0;
}
