// GPIO reads and writes through a handle's operations, locked on the host
// semaphore or inside a hold the caller already has.
#include <cerrno>
#include <ctime>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"

namespace storage::internal {

// Answers 0 for normal operation, 1 for error mode and -1 when the mode cannot be read. A handle
// without the operation counts as normal, and any nonzero mode becomes 1 because callers compare
// with 1.
int EBoxErrorMode(EBOX_HANDLE *pHandle)
{
    if (!pHandle->ErrorProcessGet) {
        return 0;
    }
    int errorMode = 0;
    if (pHandle->ErrorProcessGet(pHandle, &errorMode) != 1) {
        return -1;
    }
    return errorMode ? 1 : 0;
}

// Takes the semaphore itself, so it must not be called inside a hold: the semaphore counts to 1,
// and a second Wait would block on the caller's own hold.
bool EBoxLockedRead(EBOX_HANDLE *pHandle, int iGpio, unsigned int &value)
{
    return VEXAEBoxGPIOInfoGet(iGpio, pHandle, &value, 1) == 1;
}

int EBoxLockedBit(EBOX_HANDLE *pHandle, int iGpio, unsigned int bit, int errorModeAnswer)
{
    const int errorMode = EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? errorModeAnswer : -1;
    }
    unsigned int value = 0;
    if (!EBoxLockedRead(pHandle, iGpio, value)) {
        return -1;
    }
    return (value & bit) ? 1 : 0;
}

// The caller holds the semaphore and passes a base whose field bits are clear, since they are
// merely ORed in: base 0x1004, field 0x03 and set 2 write 0x1006. The first failed write ends the
// sequence; an empty list writes nothing and answers 1.
int EBoxFieldWrites(EBOX_HANDLE *pHandle, unsigned int base, unsigned int field,
                    std::initializer_list<unsigned int> sets)
{
    int written = 1;
    bool first = true;
    for (const unsigned int set : sets) {
        // The pause falls between writes, so three values make two gaps and a single one none.
        if (!first) {
            EBoxSleepMicroseconds(kPulseGapUs);
        }
        first = false;
        written = VEXAEBoxGPIOInfoSet(pHandle, base | (set & field), 0);
        if (written != 1) {
            break;
        }
    }
    return written;
}

void EBoxSleepMicroseconds(long us)
{
    vlibc::Pause(std::chrono::microseconds(us));
}

} // namespace storage::internal

namespace {

// Takes the host semaphore for a locked access; a handle that cannot be
// locked is never accessed as if it were.
bool Lock(EBOX_HANDLE *pHandle)
{
    if (!pHandle->Wait || pHandle->Wait(pHandle) != 1) {
        VLIBC_LOG("Wait fail");
        return false;
    }
    return true;
}

void Unlock(EBOX_HANDLE *pHandle)
{
    if (!pHandle->Signal || pHandle->Signal(pHandle) != 1) {
        VLIBC_LOG("Signal fail");
    }
}

} // namespace

int VEXAEBoxGPIOInfoGet(int iGpio, EBOX_HANDLE *pHandle, unsigned int *puValue, int blLock)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != puValue, 0);
    VLIBC_CHECK_ARG(0 != iGpio, 0);
    // A handle without the operation answers success and leaves *puValue alone, so callers set
    // their variable to 0 first.
    if (!pHandle->ReadGPIO) {
        return 1;
    }
    if (blLock && !Lock(pHandle)) {
        return 0;
    }
    const int ok = pHandle->ReadGPIO(pHandle, iGpio, puValue);
    if (ok != 1) {
        VLIBC_LOG("Read GPIO fail");
    }
    // Released whether or not the read worked; a failed release is logged and does not change the
    // answer.
    if (blLock) {
        Unlock(pHandle);
    }
    return ok == 1 ? 1 : 0;
}

int VEXAEBoxGPIOInfoSet(EBOX_HANDLE *pHandle, unsigned int uValue, int blLock)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // As with reads, a missing operation counts as success, and the semaphore is not taken.
    if (!pHandle->WriteGPIO) {
        return 1;
    }
    if (blLock && !Lock(pHandle)) {
        return 0;
    }
    const int ok = pHandle->WriteGPIO(pHandle, uValue);
    if (ok != 1) {
        VLIBC_LOG("Write GPIO fail");
    }
    if (blLock) {
        Unlock(pHandle);
    }
    return ok == 1 ? 1 : 0;
}
