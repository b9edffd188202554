// The fan speed of a 3xxx unit: bits 0x420 of the output word.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

int VEXAEBox3xxxFanControl(EBOX_HANDLE *pHandle, int iMode)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // In error-handling mode the chip is left alone.
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    unsigned int bits;
    if (iMode == 1) {
        bits = 0x420;
    } else if (iMode >= 2 && iMode <= 4) {
        bits = 0x400;
    } else if (iMode == 5) {
        bits = 0x20;
    } else if (iMode >= 6 && iMode <= 9) {
        bits = 0;
    } else {
        VLIBC_LOG("Unsupport fan control");
        return 0;
    }
    return storage::internal::EBox3xxxOutputSet(pHandle, 0x420, {bits});
}
