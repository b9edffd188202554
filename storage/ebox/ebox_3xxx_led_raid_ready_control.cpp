// The LEDs of a 3xxx unit: RAID ready (bits 0x1800 of the output word) and
// one status LED per disk (bits 0x1F).
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// Sets the LEDs by giving EBox3xxxOutputSet a mask and the new bits within it; that call reads the
// output word, replaces the masked bits and writes the others back unchanged. An unknown state or
// type is logged and gives 0 without a write.
constexpr unsigned int kRaidReady = 0x1800;
constexpr unsigned int kDiskLeds = 0x1F;

} // namespace

int VEXAEBox3xxxLedRaidReadyControl(EBOX_HANDLE *pHandle, int iState)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // In error-handling mode the chip is left alone.
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    unsigned int bits;
    switch (iState) {
    case EBOX_LED_RAID_READY_OFF:
        bits = 0;
        break;
    case 1:
        bits = 0x800;
        break;
    case 2:
        bits = 0x1000;
        break;
    default:
        VLIBC_LOG("Unsupport raid ready led control");
        return 0;
    }
    return storage::internal::EBox3xxxOutputSet(pHandle, kRaidReady, {bits});
}

int VEXAEBox3xxxLedDiskStatusControl(EBOX_HANDLE *pHandle, int iType, int iDisk)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // Tested before the disk number and the type, so in error-handling mode even an invalid
    // request returns 1.
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    if (!pHandle->MaxDiskGet) {
        VLIBC_LOG("MaxDiskGet is not implemented");
        return 0;
    }
    const int disks = pHandle->MaxDiskGet(pHandle);
    // Disks count from 0 here, and a count of 0 or less from the handle refuses them all.
    if (disks <= 0 || iDisk < 0 || iDisk >= disks) {
        return 0;
    }
    // Disk 0 is bit 0x01 and disk 4 is 0x10, the highest bit of kDiskLeds.
    const unsigned int bit = 1u << iDisk;
    switch (iType) {
    case EBOX_LED_DISK_STATUS_OFF:
        return storage::internal::EBox3xxxOutputSet(pHandle, bit, {0});
    case EBOX_LED_DISK_STATUS_ON:
        return storage::internal::EBox3xxxOutputSet(pHandle, bit, {bit});
    default:
        VLIBC_LOG("Unsupport disk status led control");
        return 0;
    }
}

int VEXAEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int iType)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    // In error-handling mode the chip is left alone.
    if (storage::internal::EBoxErrorMode(pHandle) == 1) {
        return 1;
    }
    switch (iType) {
    case EBOX_LED_DISK_STATUS_OFF:
        return storage::internal::EBox3xxxOutputSet(pHandle, kDiskLeds, {0});
    case EBOX_LED_DISK_STATUS_ON:
        // All five LED bits change in one write, whatever number of disks the unit holds.
        return storage::internal::EBox3xxxOutputSet(pHandle, kDiskLeds, {kDiskLeds});
    default:
        VLIBC_LOG("Unsupport disk status led control");
        return 0;
    }
}
