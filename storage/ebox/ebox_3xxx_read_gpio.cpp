// GPIO requests of a 3xxx chip: the GPIO number in bits 7 and up reads that
// GPIO; any other word is the chip's whole output word.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

int VEXAEBox3xxxGPIOAddrGet(EBOX_HANDLE *pHandle, int iGpio)
{
    (void)pHandle;
    return static_cast<int>(static_cast<unsigned int>(iGpio) << 7);
}

int VEXAEBox3xxxReadGPIO(EBOX_HANDLE *pHandle, int iGpio, unsigned int *puValue)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != puValue, 0);
    VLIBC_CHECK_ARG(0 < iGpio, 0);
    const auto request = static_cast<unsigned int>(VEXAEBox3xxxGPIOAddrGet(pHandle, iGpio));
    if (VEXAEBoxGPIORequestWrite(pHandle->szGpioFile, request) != 1 ||
        !storage::internal::EBoxGpioAnswerRead(pHandle->szGpioFile, *puValue)) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    return 1;
}

int VEXAEBox3xxxWriteGPIO(EBOX_HANDLE *pHandle, unsigned int uRequest)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    const auto request = uRequest | static_cast<unsigned int>(VEXAEBox3xxxGPIOAddrGet(pHandle, 0));
    if (VEXAEBoxGPIORequestWrite(pHandle->szGpioFile, request) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    return 1;
}
