// The two power supplies of a 3xxx unit (GPIO 4 bits 0x20 and 0x40) and
// the mute of their buzzer (a pulse of bit 0x2000 of the output word).
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kBuzzerMute = 0x2000;

} // namespace

int VEXAEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *piBits)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != piBits, -1);
    *piBits = 0;
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 255 : -1;
    }
    unsigned int value = 0;
    if (!storage::internal::EBoxLockedRead(pHandle, 4, value)) {
        return -1;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_LOG("IsPowerOn is not implemented");
        return -1;
    }
    if (pHandle->IsPowerOn(pHandle, &value) == -1) {
        return -1;
    }
    int good = 0;
    if (value & 0x20) {
        *piBits |= 0x1;
        ++good;
    }
    if (value & 0x40) {
        *piBits |= 0x2;
        ++good;
    }
    return good;
}

int VEXAEBox3xxxPsuBuzzerMute(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    return storage::internal::EBox3xxxOutputSet(pHandle, kBuzzerMute, {0, kBuzzerMute, 0});
}
