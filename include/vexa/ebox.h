// Expansion units: the port-multiplier chips that the SCSI hosts present,
// one handle per chip with the operations of its chip family (3xxx, 9705),
// units made of a primary chip and its secondary chips with a unit handle
// that forwards to them, the model table that sizes them, and the hardware
// driver device that tells whether the platform has expansion units at all.
#pragma once

#include "vlibc/list.h"

// Error codes of the expansion-unit functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_EBOX_GPIO = 0x2A00,         // a GPIO request or the host semaphore failed
    VEXA_ERR_EBOX_NO_OPERATION = 0x2D00, // the handle lacks an operation the call needs
};

// Arguments of the LED operations.
enum {
    EBOX_LED_RAID_READY_OFF = 0, // states 1 and 2 light it
    EBOX_LED_DISK_STATUS_OFF = 3,
    EBOX_LED_DISK_STATUS_ON = 4,
};

// "0" in a chip's "EMID": the primary chip of its unit.
#define EBOX_EMID_PRIMARY "0"
#define EBOX_MODEL_UNKNOWN "Unknown"

enum {
    EBOX_PATH_MAX = 4096,
    EBOX_ID_MAX = 32,
};

extern "C" {

typedef struct _tag_EBOX_HANDLE EBOX_HANDLE;

// One chip, or one whole unit (whose next is its first chip). An empty slot
// is an operation the chip or model does not have: test before calling.
struct _tag_EBOX_HANDLE {
    char szGpioFile[EBOX_PATH_MAX]; // host path + "vexa_pm_gpio"
    char szInfoFile[EBOX_PATH_MAX]; // host path + "vexa_pm_info"
    int hostNumber;
    int Semid; // the host semaphore; below 0 until obtained
    int reserved;
    EBOX_HANDLE *next; // unit -> first chip -> further chips

    int (*GPIOAddrGet)(EBOX_HANDLE *pHandle, int iGpio);
    int (*GPIOValueTranslate)(EBOX_HANDLE *pHandle, int iValue);
    int (*ReadGPIO)(EBOX_HANDLE *pHandle, int iGpio, unsigned int *puValue);
    int (*WriteGPIO)(EBOX_HANDLE *pHandle, unsigned int uRequest);
    // A value already read (NULL: read it): 1 on, 0 off, -1 error.
    int (*IsPowerOn)(EBOX_HANDLE *pHandle, unsigned int *puValue);
    // Bit mask of failed fans, -1 error; a value already read or NULL.
    int (*WhichFanErr)(EBOX_HANDLE *pHandle, unsigned int *puValue);
    // 6 normal, 5 and 4 slower, 1 stopped or unknown (9705: also full).
    int (*FanSpeedGet)(EBOX_HANDLE *pHandle);
    const char *(*UniqueGet)(EBOX_HANDLE *pHandle);
    int (*PowerControl)(EBOX_HANDLE *pHandle, int blOn);
    int (*LedRaidReadyControl)(EBOX_HANDLE *pHandle, int iState);
    int (*LedDiskStatusControl)(EBOX_HANDLE *pHandle, int iType, int iDisk);
    int (*LedDiskStatusAllControl)(EBOX_HANDLE *pHandle, int iType);
    // Mode 1 full, 2 to 4 middle, 5 low, 6 to 9 lowest.
    int (*FanControl)(EBOX_HANDLE *pHandle, int iMode);
    int (*VendorIdGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*DeviceIdGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    // Number of good supplies (bit 0 supply 1, bit 1 supply 2 in *piBits),
    // 255 in error-handling mode, -1 error.
    int (*RedundantPowerStatGet)(EBOX_HANDLE *pHandle, int *piBits);
    int (*DiskPathGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*ErrorProcessGet)(EBOX_HANDLE *pHandle, int *pblErrorMode);
    int (*HasDeviceList)(EBOX_HANDLE *pHandle);
    int (*MaxDiskGet)(EBOX_HANDLE *pHandle);
    int (*MaxFanGet)(EBOX_HANDLE *pHandle);
    int (*Wait)(EBOX_HANDLE *pHandle);
    int (*Signal)(EBOX_HANDLE *pHandle);
    int (*PsuBuzzerMute)(EBOX_HANDLE *pHandle);
    int (*PowerBtnDisableSet)(EBOX_HANDLE *pHandle, int blDisable);
    int (*IsPowerBtnDisabled)(EBOX_HANDLE *pHandle);
    int (*IsSupportPowerBtnDisable)(EBOX_HANDLE *pHandle);
    // The switch position bit, -2 in error-handling mode, -1 error.
    int (*SwitchModeGet)(EBOX_HANDLE *pHandle);
    int (*DeepSleepLedCtl)(EBOX_HANDLE *pHandle, int blOn);
    int (*LedDiskLight)(EBOX_HANDLE *pHandle, int blOn);
};

// One host (as enumerated), or one unit (after merging).
typedef struct _tag_EBOX_HOST_INFO {
    char szVendorId[EBOX_ID_MAX];
    char szDeviceId[EBOX_ID_MAX];
    char szHostPath[EBOX_PATH_MAX]; // "/sys/class/scsi_host/hostN/"
    int hostNumber;
    int unitNumber; // from 1; 0 when the unit order names no position
    int blDeepSleep;
    VLIBC_SZ_LIST *pDeviceList; // the disks' device paths
    EBOX_HANDLE handle;         // the chip handle of a host, the unit handle of a unit
    struct _tag_EBOX_HOST_INFO *next;
} EBOX_HOST_INFO;

// ---- The hardware driver device ------------------------------------------

// "/dev/vexabios" opened read-write: a descriptor the caller closes, or -1.
int VEXABiosOpen(void);
// 1 when the platform has expansion units (a yes is kept for the process).
int VEXAEBoxIsSupported(void);

// ---- Hosts and units -------------------------------------------------------

// Number of units in a new list (*ppList), 0 when there is none, -1.
int VEXAEBoxHostInfoEnum(EBOX_HOST_INFO **ppList);
void VEXAEBoxHostInfoFree(EBOX_HOST_INFO *pList);
int VEXAEBoxHostInfoInit(const char *szHostDir, EBOX_HOST_INFO *pHost);
int VEXAEBoxHostInfoFill(EBOX_HOST_INFO *pHost);
int VEXAEBoxHostInfoVendorIdGet(EBOX_HOST_INFO *pHost);
int VEXAEBoxHostInfoDeviceIdGet(EBOX_HOST_INFO *pHost);
int VEXAEBoxHostInfoDeviceListGet(EBOX_HOST_INFO *pHost);
int VEXAEBoxHostInfoDeepSleepGet(EBOX_HOST_INFO *pHost);
EBOX_HOST_INFO *VEXAEBoxHostInfoMerge(EBOX_HOST_INFO *pHostList);
int VEXAEBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pHost, const VLIBC_SZ_LIST *pSeq);
int VEXAEBoxUnitChipAppend(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip);
int VEXAEBoxHostHasDevices(const char *szHostPath);
int VEXAEBoxHostNumHasDevices(unsigned int uHostNumber);
int VEXAEBoxIsPrimary(EBOX_HOST_INFO *pHost);
// 1 when the unit's IsPowerOn answers non-zero.
int VEXAEBoxHostIsPowerOn(EBOX_HOST_INFO *pHost);
// The 0-based position of the disk in its unit with the unit's name
// ("QF3433-2") in szBuf; -1.
int VEXAEBoxDiskUnitNameGet(const char *szDisk, char *szBuf, int cbBuf);
int VEXAEBoxHostListDiskFind(EBOX_HOST_INFO *pUnitList, const char *szDisk, char *szBuf, int cbBuf);

// ---- Handles -------------------------------------------------------------

int VEXAEBoxHandleGet(const char *szHostPath, EBOX_HANDLE *pHandle, int hostNumber);
int VEXAEBoxUnitHandleGet(const char *szHostPath, EBOX_HANDLE *pHandle, int hostNumber);
void VEXAEBoxHandleFree(EBOX_HANDLE *pChain);

// Operations of both chip families.
int VEXAEBoxVendorIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxDeviceIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxDeviceListGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxHostInfoErrorProcessGet(EBOX_HANDLE *pHandle, int *pblErrorMode);
int VEXAEBoxHasDeviceList(EBOX_HANDLE *pHandle);
int VEXAEBoxMaxDiskGet(EBOX_HANDLE *pHandle);
int VEXAEBoxMaxFanGet(EBOX_HANDLE *pHandle);

// Keys of a chip's "vexa_pm_info".
int VEXAEBoxInfoKeyGet(const char *szKey, const char *szFile, char *szBuf, int cbBuf);
int VEXAEBoxPortNoGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxSataHostGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxHostInfoDeviceEmidGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int VEXAEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);

// GPIO access, locked on the host semaphore when blLock is set.
int VEXAEBoxGPIORequestWrite(const char *szGpioFile, unsigned int uValue);
int VEXAEBoxGPIOInfoGet(int iGpio, EBOX_HANDLE *pHandle, unsigned int *puValue, int blLock);
int VEXAEBoxGPIOInfoSet(EBOX_HANDLE *pHandle, unsigned int uValue, int blLock);

// The host semaphore.
int VEXAEBox3xxxSemGet(EBOX_HANDLE *pHandle, int *piSemid);
int VEXAEBox3xxxWait(EBOX_HANDLE *pHandle);
int VEXAEBox3xxxSignal(EBOX_HANDLE *pHandle);

// ---- Chips of the 3xxx family ------------------------------------------------

int VEXAEBox3xxxGPIOAddrGet(EBOX_HANDLE *pHandle, int iGpio);
int VEXAEBox3xxxReadGPIO(EBOX_HANDLE *pHandle, int iGpio, unsigned int *puValue);
int VEXAEBox3xxxWriteGPIO(EBOX_HANDLE *pHandle, unsigned int uRequest);
int VEXAEBox3xxxAllInputInfoGet(EBOX_HANDLE *pHandle, unsigned int *puWord);
int VEXAEBox3xxxIsPowerOn(EBOX_HANDLE *pHandle, unsigned int *puValue);
int VEXAEBox3xxxFanSpeedGet(EBOX_HANDLE *pHandle);
int VEXAEBox3xxxFanErrGet(EBOX_HANDLE *pHandle, unsigned int *puValue);
int VEXAEBox3xxxWhichFanErr(EBOX_HANDLE *pHandle, unsigned int *puValue);
const char *VEXAEBox3xxxUniqueGet(EBOX_HANDLE *pHandle);
int VEXAEBox3xxxPowerControl(EBOX_HANDLE *pHandle, int blOn);
int VEXAEBox3xxxLedRaidReadyControl(EBOX_HANDLE *pHandle, int iState);
int VEXAEBox3xxxLedDiskStatusControl(EBOX_HANDLE *pHandle, int iType, int iDisk);
int VEXAEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int iType);
int VEXAEBox3xxxFanControl(EBOX_HANDLE *pHandle, int iMode);
int VEXAEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *piBits);
int VEXAEBox3xxxPsuBuzzerMute(EBOX_HANDLE *pHandle);
int VEXAEBox3826PowerBtnDisableSet(EBOX_HANDLE *pHandle, int blDisable);
int VEXAEBox3826IsPowerBtnDisabled(EBOX_HANDLE *pHandle);
int VEXAEBox3826SwitchModeGet(EBOX_HANDLE *pHandle);

// ---- Chips of the 9705 family ------------------------------------------------

int VEXAEBox9705GPIOAddrGet(EBOX_HANDLE *pHandle, int iGpio);
int VEXAEBox9705ReadGPIO(EBOX_HANDLE *pHandle, int iGpio, unsigned int *puValue);
int VEXAEBox9705WriteGPIO(EBOX_HANDLE *pHandle, unsigned int uRequest);
int VEXAEBox9705IsPowerOn(EBOX_HANDLE *pHandle, unsigned int *puValue);
int VEXAEBox9705FanSpeedGet(EBOX_HANDLE *pHandle);
int VEXAEBox9705WhichFanErr(EBOX_HANDLE *pHandle, unsigned int *puValue);
const char *VEXAEBox9705UniqueGet(EBOX_HANDLE *pHandle);
int VEXAEBox9705PowerControl(EBOX_HANDLE *pHandle, int blOn);
int VEXAEBox9705LedRaidReadyControl(EBOX_HANDLE *pHandle, int iState);
int VEXAEBox9705LedDiskStatusControl(EBOX_HANDLE *pHandle, int iType, int iDisk);
int VEXAEBox9705LedDiskStatusAllControl(EBOX_HANDLE *pHandle, int iType);
int VEXAEBox9705FanControl(EBOX_HANDLE *pHandle, int iMode);
int VEXAEBox9705RedundantPowerStatGet(EBOX_HANDLE *pHandle, int *piBits);
int VEXAEBox9705PsuBuzzerMute(EBOX_HANDLE *pHandle);
int VEXAEBox9705PowerBtnDisableSet(EBOX_HANDLE *pHandle, int blDisable);
int VEXAEBox9705IsPowerBtnDisabled(EBOX_HANDLE *pHandle);
int VEXAEBox9705SwitchModeGet(EBOX_HANDLE *pHandle);
int VEXAEBox9705DeepSleepLedCtl(EBOX_HANDLE *pHandle, int blOn);
int VEXAEBox9705LedDiskLight(EBOX_HANDLE *pHandle, int blOn);

// ---- Unit operations (slots of a unit handle) --------------------------------

int VEXAEBoxUnitGPIOAddrGet(EBOX_HANDLE *pUnit, int iGpio);
int VEXAEBoxUnitReadGPIO(EBOX_HANDLE *pUnit, int iGpio, unsigned int *puValue);
int VEXAEBoxUnitWriteGPIO(EBOX_HANDLE *pUnit, unsigned int uRequest);
int VEXAEBoxUnitIsPowerOn(EBOX_HANDLE *pUnit, unsigned int *puValue);
int VEXAEBoxUnitWhichFanErr(EBOX_HANDLE *pUnit, unsigned int *puValue);
int VEXAEBoxUnitFanSpeedGet(EBOX_HANDLE *pUnit);
const char *VEXAEBoxUnitUniqueGet(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitPowerControl(EBOX_HANDLE *pUnit, int blOn);
int VEXAEBoxUnitLedRaidReadyControl(EBOX_HANDLE *pUnit, int iState);
int VEXAEBoxUnitLedDiskStatusControl(EBOX_HANDLE *pUnit, int iType, int iDisk);
int VEXAEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *pUnit, int iType);
int VEXAEBoxUnitFanControl(EBOX_HANDLE *pUnit, int iMode);
int VEXAEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *pUnit, int *piBits);
int VEXAEBoxUnitDiskPathGet(EBOX_HANDLE *pUnit, char *szBuf, int cbBuf);
int VEXAEBoxUnitErrorProcessGet(EBOX_HANDLE *pUnit, int *pblErrorMode);
int VEXAEBoxUnitDiskCountGet(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitMaxFanGet(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitWait(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitSignal(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitPsuBuzzerMute(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pUnit, int blDisable);
int VEXAEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitSwitchModeGet(EBOX_HANDLE *pUnit);
int VEXAEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *pUnit, int blOn);
int VEXAEBoxUnitLedDiskLight(EBOX_HANDLE *pUnit, int blOn);
}
