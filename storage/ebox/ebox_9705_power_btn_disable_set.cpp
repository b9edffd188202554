// The power-button lock (register 20 bit 0x20) and the mode switch
// (register 19 bit 0x01) of a 9705 unit.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kButtonLock = 0x20;

} // namespace

int VEXAEBox9705PowerBtnDisableSet(EBOX_HANDLE *pHandle, int blDisable)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    if (!pHandle->IsPowerBtnDisabled) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    // Any nonzero blDisable becomes 1, so that it can be compared with the state read below.
    const int wish = blDisable ? 1 : 0;
    // In error mode this answers 0, so enabling the button succeeds at once, while disabling goes
    // on to EBox9705RegisterSet, which answers 1 without a write.
    const int state = pHandle->IsPowerBtnDisabled(pHandle);
    if (state < 0) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    if (state == wish) {
        return 1;
    }
    return storage::internal::EBox9705RegisterSet(pHandle, 20, kButtonLock, {wish ? kButtonLock : 0}, 1);
}

int VEXAEBox9705IsPowerBtnDisabled(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    return storage::internal::EBoxLockedBit(pHandle, 20, kButtonLock, 0);
}

// Answers the switch bit as 0 or 1, -1 on failure and -2 in error mode.
int VEXAEBox9705SwitchModeGet(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    return storage::internal::EBoxLockedBit(pHandle, 19, 0x01, -2);
}
