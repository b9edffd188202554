// GPIO requests of a 9705 chip. Every GPIO is an 8-bit register addressed
// in the request word (register index from bit 10), and an access is a
// strobed sequence of three words: idle, strobe (active low: 0x200 read,
// 0x100 write), idle again.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr unsigned int kStrobesIdle = 0x300;
constexpr unsigned int kReadStrobe = 0x200;
constexpr unsigned int kWriteStrobe = 0x100;
constexpr unsigned int kRegisterBits = 0xFF;
constexpr int kNoAddress = 255;

bool Request(EBOX_HANDLE *pHandle, unsigned int word)
{
    if (VEXAEBoxGPIORequestWrite(pHandle->szGpioFile, word) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return false;
    }
    return true;
}

} // namespace

int VEXAEBox9705GPIOAddrGet(EBOX_HANDLE *pHandle, int iGpio)
{
    (void)pHandle;
    if (iGpio < 16 || iGpio > 30) {
        return kNoAddress;
    }
    return (iGpio - 16) << 10;
}

int VEXAEBox9705ReadGPIO(EBOX_HANDLE *pHandle, int iGpio, unsigned int *puValue)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != puValue, 0);
    const int address = VEXAEBox9705GPIOAddrGet(pHandle, iGpio);
    // A number without a register would strobe register 16 and answer its
    // value for the GPIO asked.
    VLIBC_CHECK_ARG(kNoAddress != address, 0);
    const unsigned int idle = static_cast<unsigned int>(address) | kStrobesIdle;
    if (!Request(pHandle, idle) || !Request(pHandle, idle & ~kReadStrobe)) {
        return 0;
    }
    if (!storage::internal::EBoxGpioAnswerRead(pHandle->szGpioFile, *puValue)) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    return Request(pHandle, idle) ? 1 : 0;
}

int VEXAEBox9705WriteGPIO(EBOX_HANDLE *pHandle, unsigned int uRequest)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    const unsigned int idle = uRequest | kStrobesIdle;
    return Request(pHandle, idle) && Request(pHandle, idle & ~kWriteStrobe) && Request(pHandle, idle) ? 1 : 0;
}

namespace storage::internal {

int EBox9705RegisterSet(EBOX_HANDLE *pHandle, int iGpio, unsigned int field, std::initializer_list<unsigned int> sets,
                        int errorModeAnswer)
{
    const int errorMode = EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? errorModeAnswer : 0;
    }
    if (!pHandle->GPIOAddrGet) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    const int address = pHandle->GPIOAddrGet(pHandle, iGpio);
    if (address == kNoAddress) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    if (!pHandle->Wait || pHandle->Wait(pHandle) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
        return 0;
    }
    unsigned int value = 0;
    int written = VEXAEBoxGPIOInfoGet(iGpio, pHandle, &value, 0);
    // The answer is the register's 8 bits; anything above them would land
    // on the strobes and the register index of the write.
    value &= kRegisterBits & ~field;
    if (written == 1) {
        written = EBoxFieldWrites(pHandle, static_cast<unsigned int>(address) | value, field, sets);
    }
    if (!pHandle->Signal || pHandle->Signal(pHandle) != 1) {
        VLIBC_ERR(VEXA_ERR_EBOX_GPIO);
    }
    return written;
}

} // namespace storage::internal
