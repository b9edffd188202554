// The LEDs of a 9705 unit: RAID ready in register 20 (bits 0x0C), and in
// register 17 the disk status LEDs (bit i = disk i), the disk activity light
// (0x40, lit when clear) and the deep-sleep LED (0x80).
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr int kLedGpio = 17;
// Bits 0 to 4, one for each disk number that VEXAEBox9705LedDiskStatusControl accepts.
constexpr unsigned int kDiskLeds = 0x1F;
constexpr unsigned int kActivityOff = 0x40;
constexpr unsigned int kDeepSleep = 0x80;

} // namespace

int VEXAEBox9705LedRaidReadyControl(EBOX_HANDLE *pHandle, int iState)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // Indexed by iState. State 0 clears both bits and states 1 and 2 set one each, so the two are
    // not set together.
    static constexpr unsigned int kStates[] = {0, 0x04, 0x08};
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    if (iState < 0 || iState > 2) {
        return 0;
    }
    return storage::internal::EBox9705RegisterSet(pHandle, 20, 0x0C, {kStates[iState]}, 1);
}

int VEXAEBox9705LedDiskStatusControl(EBOX_HANDLE *pHandle, int iType, int iDisk)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    if (!pHandle->MaxDiskGet) {
        VLIBC_ERR(VEXA_ERR_EBOX_NO_OPERATION);
        return 0;
    }
    const int disks = pHandle->MaxDiskGet(pHandle);
    // The limit of 4 holds whatever the disk count says: bit 5 of this register is the buzzer
    // mute, and the activity and deep-sleep bits follow it.
    if (disks <= 0 || iDisk < 0 || iDisk >= disks || iDisk > 4) {
        return 0;
    }
    if (iType != EBOX_LED_DISK_STATUS_OFF && iType != EBOX_LED_DISK_STATUS_ON) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    // Disk 3 gives 0x08. Passing the bit as the field as well leaves the other LEDs as they were
    // read.
    const unsigned int bit = 1u << iDisk;
    return storage::internal::EBox9705RegisterSet(pHandle, kLedGpio, bit, {iType == EBOX_LED_DISK_STATUS_ON ? bit : 0},
                                                  1);
}

int VEXAEBox9705LedDiskStatusAllControl(EBOX_HANDLE *pHandle, int iType)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    if (iType != EBOX_LED_DISK_STATUS_OFF && iType != EBOX_LED_DISK_STATUS_ON) {
        return 0;
    }
    // All five bits go out in one write, without asking how many disks the unit has.
    return storage::internal::EBox9705RegisterSet(pHandle, kLedGpio, kDiskLeds,
                                                  {iType == EBOX_LED_DISK_STATUS_ON ? kDiskLeds : 0}, 1);
}

// Error mode is answered with 0 here, unlike the disk status LEDs, which answer 1.
int VEXAEBox9705DeepSleepLedCtl(EBOX_HANDLE *pHandle, int blOn)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    return storage::internal::EBox9705RegisterSet(pHandle, kLedGpio, kDeepSleep, {blOn ? kDeepSleep : 0}, 0);
}

int VEXAEBox9705LedDiskLight(EBOX_HANDLE *pHandle, int blOn)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // The bit is inverted: on clears it and off sets it.
    return storage::internal::EBox9705RegisterSet(pHandle, kLedGpio, kActivityOff, {blOn ? 0 : kActivityOff}, 0);
}

int VEXAEBox9705PsuBuzzerMute(EBOX_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    constexpr unsigned int kBuzzerMute = 0x20;
    // Three writes within one hold of the semaphore make the pulse. With 0x41 in the register they
    // carry 0x41, 0x61 and 0x41, so the LEDs keep their state and the mute bit ends clear.
    return storage::internal::EBox9705RegisterSet(pHandle, kLedGpio, kBuzzerMute, {0, kBuzzerMute, 0}, 1);
}
