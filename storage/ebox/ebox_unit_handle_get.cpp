// The handle of a whole unit: the unit operations, the primary chip's files
// and semaphore, and room for its first chip.
#include <cstdlib>
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace storage::internal {

// Fills the same slots that a chip's handle has, so a caller makes the same call on a unit as on a
// chip. The functions put here take the unit handle and mostly pass the call on to pUnit->next or
// along the chain.
void EBoxUnitSlotsSet(EBOX_HANDLE *h)
{
    h->GPIOAddrGet = VEXAEBoxUnitGPIOAddrGet;
    h->ReadGPIO = VEXAEBoxUnitReadGPIO;
    h->WriteGPIO = VEXAEBoxUnitWriteGPIO;
    h->IsPowerOn = VEXAEBoxUnitIsPowerOn;
    h->WhichFanErr = VEXAEBoxUnitWhichFanErr;
    h->FanSpeedGet = VEXAEBoxUnitFanSpeedGet;
    h->UniqueGet = VEXAEBoxUnitUniqueGet;
    h->PowerControl = VEXAEBoxUnitPowerControl;
    h->LedRaidReadyControl = VEXAEBoxUnitLedRaidReadyControl;
    h->LedDiskStatusControl = VEXAEBoxUnitLedDiskStatusControl;
    h->LedDiskStatusAllControl = VEXAEBoxUnitLedDiskStatusAllControl;
    h->FanControl = VEXAEBoxUnitFanControl;
    // This slot, DeviceIdGet and HasDeviceList take functions that read the szInfoFile of the
    // handle they are given, so on a unit they don't go through the chain.
    h->VendorIdGet = VEXAEBoxVendorIdGet;
    h->DeviceIdGet = VEXAEBoxDeviceIdGet;
    h->RedundantPowerStatGet = VEXAEBoxUnitRedundantPowerStatGet;
    h->DiskPathGet = VEXAEBoxUnitDiskPathGet;
    h->ErrorProcessGet = VEXAEBoxUnitErrorProcessGet;
    h->HasDeviceList = VEXAEBoxHasDeviceList;
    h->MaxDiskGet = VEXAEBoxUnitDiskCountGet;
    h->MaxFanGet = VEXAEBoxUnitMaxFanGet;
    h->Wait = VEXAEBoxUnitWait;
    h->Signal = VEXAEBoxUnitSignal;
    h->PsuBuzzerMute = VEXAEBoxUnitPsuBuzzerMute;
    h->PowerBtnDisableSet = VEXAEBoxUnitPowerBtnDisableSet;
    h->IsPowerBtnDisabled = VEXAEBoxUnitIsPowerBtnDisabled;
    h->IsSupportPowerBtnDisable = VEXAEBoxUnitIsSupportPowerBtnDisable;
    h->SwitchModeGet = VEXAEBoxUnitSwitchModeGet;
    h->DeepSleepLedCtl = VEXAEBoxUnitDeepSleepLedCtl;
    h->LedDiskLight = VEXAEBoxUnitLedDiskLight;
}

} // namespace storage::internal

// Returns 1 with a filled handle, 0 on failure. The memset drops whatever the handle held,
// including next, so pass one that owns no chain.
int VEXAEBoxUnitHandleGet(const char *szHostPath, EBOX_HANDLE *pHandle, int hostNumber)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szHostPath, 0);
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    std::memset(pHandle, 0, sizeof(*pHandle));
    // -1 stands for no semaphore; the 0 left by the memset could be taken for an id.
    pHandle->Semid = -1;
    if (!EBoxHandlePathsSet(pHandle, szHostPath, hostNumber)) {
        return 0;
    }
    EBoxUnitSlotsSet(pHandle);
    int semid = -1;
    // A unit without its semaphore is still handed out: the failure is logged and Semid stays -1.
    if (VEXAEBox3xxxSemGet(pHandle, &semid) == 1) {
        pHandle->Semid = semid;
    } else {
        VLIBC_LOG("init public member Semid fail\n");
    }
    // The first chip starts zeroed, with every operation slot null. The unit handle reaches this
    // heap block through next.
    auto *chip = static_cast<EBOX_HANDLE *>(std::calloc(1, sizeof(EBOX_HANDLE)));
    if (!chip) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return 0;
    }
    chip->Semid = -1;
    pHandle->next = chip;
    return 1;
}
