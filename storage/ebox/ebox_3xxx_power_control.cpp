// Switching a 3xxx unit on or off: a press of its power button, the whole
// word 0x40 followed by the word 0.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kPowerButton = 0x40;
// The unit switches on at a short press and off only when the button is
// held down.
constexpr long kPressOnUs = 5 * 1000;
constexpr long kPressOffUs = 7 * 1000 * 1000;

} // namespace

int VEXAEBox3xxxPowerControl(EBOX_HANDLE *pHandle, int blOn)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : 0;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_LOG("IsPowerOn is not implemented");
        return 0;
    }
    const int on = blOn ? 1 : 0;
    // A press on a unit already in the wished state would switch it the
    // other way.
    const int state = pHandle->IsPowerOn(pHandle, nullptr);
    if (state < 0 || state == on) {
        return 0;
    }
    if (!pHandle->Wait || pHandle->Wait(pHandle) != 1) {
        VLIBC_LOG("Wait fail");
        return 0;
    }
    int released = 0;
    if (VEXAEBoxGPIOInfoSet(pHandle, kPowerButton, 0) == 1) {
        storage::internal::EBoxSleepMicroseconds(on ? kPressOnUs : kPressOffUs);
        released = VEXAEBoxGPIOInfoSet(pHandle, 0, 0);
    }
    if (!pHandle->Signal || pHandle->Signal(pHandle) != 1) {
        VLIBC_LOG("Signal fail");
    }
    return released;
}
