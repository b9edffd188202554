// The unit operations that are the primary chip's: each forwards to the
// first chip of the unit's chain and gives a neutral answer when the unit
// has no chip or the chip lacks the operation.
#include "ebox_int.h"
#include "vexa/ebox.h"

namespace {

template <auto Slot, typename Result, typename... Args> Result FirstChip(EBOX_HANDLE *pUnit, Result none, Args... args)
{
    EBOX_HANDLE *chip = pUnit ? pUnit->next : nullptr;
    if (!chip || !(chip->*Slot)) {
        return none;
    }
    return (chip->*Slot)(chip, args...);
}

} // namespace

int VEXAEBoxUnitGPIOAddrGet(EBOX_HANDLE *pUnit, int iGpio)
{
    return FirstChip<&EBOX_HANDLE::GPIOAddrGet>(pUnit, iGpio, iGpio);
}

int VEXAEBoxUnitReadGPIO(EBOX_HANDLE *pUnit, int iGpio, unsigned int *puValue)
{
    return FirstChip<&EBOX_HANDLE::ReadGPIO>(pUnit, 0, iGpio, puValue);
}

int VEXAEBoxUnitWriteGPIO(EBOX_HANDLE *pUnit, unsigned int uRequest)
{
    return FirstChip<&EBOX_HANDLE::WriteGPIO>(pUnit, 0, uRequest);
}

int VEXAEBoxUnitIsPowerOn(EBOX_HANDLE *pUnit, unsigned int *puValue)
{
    return FirstChip<&EBOX_HANDLE::IsPowerOn>(pUnit, -1, puValue);
}

int VEXAEBoxUnitWhichFanErr(EBOX_HANDLE *pUnit, unsigned int *puValue)
{
    return FirstChip<&EBOX_HANDLE::WhichFanErr>(pUnit, -1, puValue);
}

int VEXAEBoxUnitFanSpeedGet(EBOX_HANDLE *pUnit)
{
    return FirstChip<&EBOX_HANDLE::FanSpeedGet>(pUnit, 1);
}

const char *VEXAEBoxUnitUniqueGet(EBOX_HANDLE *pUnit)
{
    return FirstChip<&EBOX_HANDLE::UniqueGet>(pUnit, static_cast<const char *>(EBOX_MODEL_UNKNOWN));
}

int VEXAEBoxUnitPowerControl(EBOX_HANDLE *pUnit, int blOn)
{
    return FirstChip<&EBOX_HANDLE::PowerControl>(pUnit, 0, blOn);
}

int VEXAEBoxUnitLedRaidReadyControl(EBOX_HANDLE *pUnit, int iState)
{
    return FirstChip<&EBOX_HANDLE::LedRaidReadyControl>(pUnit, 0, iState);
}

int VEXAEBoxUnitFanControl(EBOX_HANDLE *pUnit, int iMode)
{
    return FirstChip<&EBOX_HANDLE::FanControl>(pUnit, 0, iMode);
}

int VEXAEBoxUnitMaxFanGet(EBOX_HANDLE *pUnit)
{
    return FirstChip<&EBOX_HANDLE::MaxFanGet>(pUnit, -1);
}

int VEXAEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pUnit, int blDisable)
{
    return FirstChip<&EBOX_HANDLE::PowerBtnDisableSet>(pUnit, 0, blDisable);
}

int VEXAEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pUnit)
{
    return FirstChip<&EBOX_HANDLE::IsPowerBtnDisabled>(pUnit, 0);
}

int VEXAEBoxUnitSwitchModeGet(EBOX_HANDLE *pUnit)
{
    return FirstChip<&EBOX_HANDLE::SwitchModeGet>(pUnit, -1);
}

int VEXAEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *pUnit, int blOn)
{
    return FirstChip<&EBOX_HANDLE::DeepSleepLedCtl>(pUnit, 1, blOn);
}
