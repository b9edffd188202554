// The handle of one chip: its family's operations, as its position in the
// unit and the unit's model call for, its files and its host semaphore.
#include <cstring>
#include <initializer_list>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace storage::internal {

namespace {

// Names are compared whole, so "QF3433" does not cover "QF3433rp" and lists meant for both name
// both.
bool IsModel(const char *szUnique, std::initializer_list<const char *> models)
{
    for (const char *model : models) {
        if (std::strcmp(szUnique, model) == 0) {
            return true;
        }
    }
    return false;
}

// What every chip with operations has, secondary chips included.
void ChipCommonSlotsSet(EBOX_HANDLE *h)
{
    h->VendorIdGet = VEXAEBoxVendorIdGet;
    h->DeviceIdGet = VEXAEBoxDeviceIdGet;
    h->DiskPathGet = VEXAEBoxDeviceListGet;
    h->ErrorProcessGet = VEXAEBoxHostInfoErrorProcessGet;
    h->HasDeviceList = VEXAEBoxHasDeviceList;
    h->MaxDiskGet = VEXAEBoxMaxDiskGet;
    // These serve both families: the semaphore's key comes from the host number, not from the
    // chip.
    h->Wait = VEXAEBox3xxxWait;
    h->Signal = VEXAEBox3xxxSignal;
}

// A secondary chip of a model not listed here gets no operations. Its slots stay null from
// VEXAEBoxHandleGet, which is why code using a handle tests a slot before calling it.
void Slots3xxx(EBOX_HANDLE *h, bool blPrimary, const char *szUnique)
{
    if (!blPrimary && !IsModel(szUnique, {"QF3433", "QF3433rp", "QE3433"})) {
        return;
    }
    ChipCommonSlotsSet(h);
    h->GPIOAddrGet = VEXAEBox3xxxGPIOAddrGet;
    h->ReadGPIO = VEXAEBox3xxxReadGPIO;
    h->WriteGPIO = VEXAEBox3xxxWriteGPIO;
    h->IsPowerOn = VEXAEBox3xxxIsPowerOn;
    h->UniqueGet = VEXAEBox3xxxUniqueGet;
    h->LedDiskStatusControl = VEXAEBox3xxxLedDiskStatusControl;
    h->LedDiskStatusAllControl = VEXAEBox3xxxLedDiskStatusAllControl;
    // A secondary chip stops here with disk LEDs, GPIO access and power state; fans, power control
    // and the RAID LED belong to the primary chip.
    if (!blPrimary) {
        return;
    }
    // Both functions fill the same slot, so callers need not know which way a model reports its
    // fans.
    h->WhichFanErr =
        IsModel(szUnique, {"QF3433", "QF3433rp", "QE3433", "QE735"}) ? VEXAEBox3xxxWhichFanErr : VEXAEBox3xxxFanErrGet;
    h->FanSpeedGet = VEXAEBox3xxxFanSpeedGet;
    h->PowerControl = VEXAEBox3xxxPowerControl;
    h->LedRaidReadyControl = VEXAEBox3xxxLedRaidReadyControl;
    h->FanControl = VEXAEBox3xxxFanControl;
    h->MaxFanGet = VEXAEBoxMaxFanGet;
    // Other 3xxx models keep these two slots null.
    if (IsModel(szUnique, {"QF3433rp"})) {
        h->RedundantPowerStatGet = VEXAEBox3xxxRedundantPowerStatGet;
        h->PsuBuzzerMute = VEXAEBox3xxxPsuBuzzerMute;
    }
    if (IsModel(szUnique, {"QE735", "QE435"})) {
        h->PowerBtnDisableSet = VEXAEBox3826PowerBtnDisableSet;
        h->IsPowerBtnDisabled = VEXAEBox3826IsPowerBtnDisabled;
        h->SwitchModeGet = VEXAEBox3826SwitchModeGet;
    }
}

// Unlike the 3xxx family, each primary chip gets the power-button lock and the mode switch,
// whatever its model. The disk activity light is set for the listed secondary chips too.
void Slots9705(EBOX_HANDLE *h, bool blPrimary, const char *szUnique)
{
    if (!blPrimary && !IsModel(szUnique, {"QF3436", "QF3436rp"})) {
        return;
    }
    ChipCommonSlotsSet(h);
    h->GPIOAddrGet = VEXAEBox9705GPIOAddrGet;
    h->ReadGPIO = VEXAEBox9705ReadGPIO;
    h->WriteGPIO = VEXAEBox9705WriteGPIO;
    h->IsPowerOn = VEXAEBox9705IsPowerOn;
    h->UniqueGet = VEXAEBox9705UniqueGet;
    h->LedDiskStatusControl = VEXAEBox9705LedDiskStatusControl;
    h->LedDiskStatusAllControl = VEXAEBox9705LedDiskStatusAllControl;
    h->LedDiskLight = VEXAEBox9705LedDiskLight;
    if (!blPrimary) {
        return;
    }
    h->WhichFanErr = VEXAEBox9705WhichFanErr;
    h->FanSpeedGet = VEXAEBox9705FanSpeedGet;
    h->PowerControl = VEXAEBox9705PowerControl;
    h->LedRaidReadyControl = VEXAEBox9705LedRaidReadyControl;
    h->FanControl = VEXAEBox9705FanControl;
    h->MaxFanGet = VEXAEBoxMaxFanGet;
    h->PowerBtnDisableSet = VEXAEBox9705PowerBtnDisableSet;
    h->IsPowerBtnDisabled = VEXAEBox9705IsPowerBtnDisabled;
    h->SwitchModeGet = VEXAEBox9705SwitchModeGet;
    h->DeepSleepLedCtl = VEXAEBox9705DeepSleepLedCtl;
    // The plain "QF3436" has no supply status or buzzer mute, though its secondary chip is served
    // like that of "QF3436rp".
    if (IsModel(szUnique, {"QF3436rp"})) {
        h->RedundantPowerStatGet = VEXAEBox9705RedundantPowerStatGet;
        h->PsuBuzzerMute = VEXAEBox9705PsuBuzzerMute;
    }
}

} // namespace

// Searches for the digits anywhere in the id, so "0x3826" is a 3xxx chip. The first match wins; an
// id without a known number gives None, which VEXAEBoxHandleGet refuses.
EBoxFamily EBoxFamilyOf(const char *szDeviceId)
{
    if (std::strstr(szDeviceId, "3726") || std::strstr(szDeviceId, "3826")) {
        return EBoxFamily::Chip3xxx;
    }
    if (std::strstr(szDeviceId, "9705")) {
        return EBoxFamily::Chip9705;
    }
    return EBoxFamily::None;
}

// Sets slots but clears none, so the handle must be zeroed beforehand or operations from earlier
// use would remain. Family None changes nothing.
void EBoxChipSlotsSet(EBOX_HANDLE *pHandle, EBoxFamily family, bool blPrimary, const char *szUnique)
{
    switch (family) {
    case EBoxFamily::Chip3xxx:
        Slots3xxx(pHandle, blPrimary, szUnique);
        break;
    case EBoxFamily::Chip9705:
        Slots9705(pHandle, blPrimary, szUnique);
        break;
    case EBoxFamily::None:
        break;
    }
}

// The file names are joined straight onto szHostPath with no separator added. If the first path
// fails, the second is not built.
bool EBoxHandlePathsSet(EBOX_HANDLE *pHandle, const char *szHostPath, int hostNumber)
{
    pHandle->hostNumber = hostNumber;
    return vlibc::FormatInto(pHandle->szGpioFile, sizeof(pHandle->szGpioFile), "%s%s", szHostPath, kEBoxGpioName) &&
           vlibc::FormatInto(pHandle->szInfoFile, sizeof(pHandle->szInfoFile), "%s%s", szHostPath, kEBoxInfoName);
}

} // namespace storage::internal

// The order matters: paths first, because the keys are read through them, then the family and its
// operations, then the semaphore. An answer of 0 can leave the handle partly filled.
int VEXAEBoxHandleGet(const char *szHostPath, EBOX_HANDLE *pHandle, int hostNumber)
{
    using namespace storage::internal;
    // Tested before the handle is cleared, so a host without devices leaves the caller's structure
    // untouched.
    if (!szHostPath || !pHandle || VEXAEBoxHostHasDevices(szHostPath) != 1) {
        return 0;
    }
    // Clears every operation slot to null, which the slot tests rely on. The next link goes too,
    // so a handle must be linked into a chain after this call.
    std::memset(pHandle, 0, sizeof(*pHandle));
    // 0 is a valid semaphore id, so -1 marks one not yet obtained; Wait and Signal look for a
    // negative value.
    pHandle->Semid = -1;
    if (!EBoxHandlePathsSet(pHandle, szHostPath, hostNumber)) {
        return 0;
    }
    char deviceId[kEBoxKeyBytes];
    char emid[kEBoxKeyBytes];
    char unique[kEBoxKeyBytes];
    // All three keys are required: the device id picks the family, EMID tells primary from
    // secondary and Unique picks the model's operations.
    if (VEXAEBoxInfoKeyGet("deviceid", pHandle->szInfoFile, deviceId, sizeof(deviceId)) != 1 ||
        VEXAEBoxInfoKeyGet("EMID", pHandle->szInfoFile, emid, sizeof(emid)) != 1 ||
        VEXAEBoxInfoKeyGet("Unique", pHandle->szInfoFile, unique, sizeof(unique)) != 1) {
        return 0;
    }
    const EBoxFamily family = EBoxFamilyOf(deviceId);
    if (family == EBoxFamily::None) {
        VLIBC_LOG_DEBUG("host %d: device id %s is of no known chip", hostNumber, deviceId);
        return 0;
    }
    EBoxChipSlotsSet(pHandle, family, std::strcmp(emid, EBOX_EMID_PRIMARY) == 0, unique);
    // Without the semaphore the handle still serves: Wait and Signal ask
    // for it again.
    int semid = -1;
    // The key is built from the hostNumber that EBoxHandlePathsSet stored above.
    if (VEXAEBox3xxxSemGet(pHandle, &semid) == 1) {
        pHandle->Semid = semid;
    } else {
        VLIBC_LOG("init public member Semid fail\n");
    }
    return 1;
}
