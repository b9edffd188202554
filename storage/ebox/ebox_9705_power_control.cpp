// Switching a 9705 unit on or off: a press of its power button, register 20
// written with bit 0x10 alone and then without it.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kPowerButton = 0x10;
// The unit switches on at a short press and off only when the button is
// held down.
constexpr long kPressOnUs = 5 * 1000;
constexpr long kPressOffUs = 7 * 1000 * 1000;

} // namespace

int VEXAEBox9705PowerControl(EBOX_HANDLE *pHandle, int blOn)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : 0;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    const int on = blOn ? 1 : 0;
    const int state = pHandle->IsPowerOn(pHandle, nullptr);
    if (state < 0) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    // A press on a unit already in the wished state would switch it the
    // other way.
    if (state == on) {
        return 0;
    }
    if (!pHandle->GPIOAddrGet) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    const auto address = static_cast<unsigned int>(pHandle->GPIOAddrGet(pHandle, 20));
    if (!pHandle->Wait || pHandle->Wait(pHandle) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    int released = 0;
    if (VEXAEBoxGPIOInfoSet(pHandle, address | kPowerButton, 0) == 1) {
        storage::internal::EBoxSleepMicroseconds(on ? kPressOnUs : kPressOffUs);
        released = VEXAEBoxGPIOInfoSet(pHandle, address, 0);
    }
    if (!pHandle->Signal || pHandle->Signal(pHandle) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
    }
    return released;
}
