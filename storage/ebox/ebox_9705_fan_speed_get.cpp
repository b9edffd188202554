// The fans of a 9705 unit: failures in register 18 (one bit per fan), the
// speed in register 20 bits 0x03.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kSpeedBits = 0x03;

} // namespace

// The speed register is read last, after the unit is known to be on and its fans to be good;
// otherwise the answer is 1.
int VEXAEBox9705FanSpeedGet(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 6 : 1;
    }
    if (!pHandle->IsPowerOn || !pHandle->WhichFanErr) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 1;
    }
    // Below 1 covers both off (0) and a failed power read (-1). Nonzero from WhichFanErr is
    // likewise either a mask of failed fans or -1.
    if (pHandle->IsPowerOn(pHandle, nullptr) < 1 || pHandle->WhichFanErr(pHandle, nullptr) != 0) {
        return 1;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 20, value)) {
        return 1;
    }
    // Indexed by the two speed bits, the reverse of VEXAEBox9705FanControl. Mode 5 is written as 1
    // and reads back as 5, while modes 2 to 4 share the value 2 and read back as 4.
    static constexpr int kCodes[] = {6, 5, 4, 1};
    return kCodes[value & kSpeedBits];
}

int VEXAEBox9705WhichFanErr(EBOX_HANDLE *pHandle, unsigned int *puValue)
{
    (void)puValue;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 0 : -1;
    }
    if (!pHandle->IsPowerOn || !pHandle->MaxFanGet) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return -1;
    }
    if (pHandle->IsPowerOn(pHandle, nullptr) < 1) {
        return 0;
    }
    const int fans = pHandle->MaxFanGet(pHandle);
    if (fans < 1) {
        return fans;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 18, value)) {
        return -1;
    }
    // Three fans give (1 << 3) - 1 = 0x07, which keeps the power bits of the same register out of
    // the answer. From 8 fans on the mask stays at one register byte, so the shift count stays
    // small.
    const unsigned int mask = fans >= 8 ? 0xFFu : (1u << fans) - 1;
    return static_cast<int>(value & mask);
}

int VEXAEBox9705FanControl(EBOX_HANDLE *pHandle, int iMode)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // Error mode is asked before iMode is looked at, so there any mode is answered with success
    // and nothing is written.
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    unsigned int speed;
    if (iMode == 1) {
        speed = 3;
    } else if (iMode >= 2 && iMode <= 4) {
        speed = 2;
    } else if (iMode == 5) {
        speed = 1;
    } else if (iMode >= 6 && iMode <= 9) {
        speed = 0;
    } else {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    return storage::internal::EBox9705RegisterSet(pHandle, 20, kSpeedBits, {speed}, 1);
}
