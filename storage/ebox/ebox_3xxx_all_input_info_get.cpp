// The output word of a 3xxx chip as its inputs show it, and the
// read-modify-write of that word: the chip takes only whole words, so every
// change of one output writes back all the others as they are.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// The disk status LEDs: the only bits the status GPIO gives to the word.
constexpr unsigned int kDiskLeds = 0x1F;

} // namespace

int VEXAEBox3xxxAllInputInfoGet(EBOX_HANDLE *pHandle, unsigned int *puWord)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != puWord, 0);
    *puWord = 0;
    char unique[storage::internal::kEBoxKeyBytes];
    char emid[storage::internal::kEBoxKeyBytes];
    if (VEXAEBoxHostInfoDeviceUniqueGet(pHandle, unique, sizeof(unique)) != 1 ||
        VEXAEBoxHostInfoDeviceEmidGet(pHandle, emid, sizeof(emid)) != 1) {
        return 0;
    }
    const bool multiChipModel = std::strcmp(unique, "QF3433rp") == 0 || std::strcmp(unique, "QF3433") == 0 ||
                                std::strcmp(unique, "QE3433") == 0;
    const int statusGpio = multiChipModel && std::strcmp(emid, EBOX_EMID_PRIMARY) != 0 ? 6 : 3;

    // The caller holds the host semaphore.
    unsigned int status = 0;
    if (VEXAEBoxGPIOInfoGet(statusGpio, pHandle, &status, 0) != 1) {
        return 0;
    }
    if (!pHandle->IsPowerOn) {
        VLIBC_LOG("IsPowerOn is not implemented");
        return 0;
    }
    if (pHandle->IsPowerOn(pHandle, &status) != 1) {
        return 0;
    }
    unsigned int fanAndPower = 0;
    unsigned int buttons = 0;
    if (VEXAEBoxGPIOInfoGet(4, pHandle, &fanAndPower, 0) != 1 || VEXAEBoxGPIOInfoGet(5, pHandle, &buttons, 0) != 1) {
        return 0;
    }
    // Only the LED bits of the status GPIO belong in the word: its other
    // inputs would land on the fan, RAID-ready and power-button outputs
    // (0x40 of the word is the power button itself).
    unsigned int word = (status >> 2) & kDiskLeds;
    if (fanAndPower & 0x10) {
        word |= 0x400;
    }
    if (fanAndPower & 0x08) {
        word |= 0x20;
    }
    if (buttons & 0x10) {
        word |= 0x8000;
    }
    word |= (buttons & 0x0C) << 9;
    *puWord = word;
    return 1;
}

namespace storage::internal {

int EBox3xxxOutputSet(EBOX_HANDLE *pHandle, unsigned int field, std::initializer_list<unsigned int> sets)
{
    const int errorMode = EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 1 : 0;
    }
    if (!pHandle->Wait || pHandle->Wait(pHandle) != 1) {
        VLIBC_LOG("Wait fail");
        return 0;
    }
    unsigned int word = 0;
    int written = VEXAEBox3xxxAllInputInfoGet(pHandle, &word);
    if (written == 1) {
        written = EBoxFieldWrites(pHandle, word & ~field, field, sets);
    }
    if (!pHandle->Signal || pHandle->Signal(pHandle) != 1) {
        VLIBC_LOG("Signal fail");
    }
    return written;
}

} // namespace storage::internal
