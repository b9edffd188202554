// The weekly power schedule: the power schedule file "/etc/power_sched.conf"
// with its power-on and power-off lists, the hardware power-on programmed
// through the hardware driver device from the power-on list, and the
// energy-saving mode that wake-on-LAN and the power-on times decide.
#pragma once

#include <stdint.h>

#include "platform/bios.h"

// Lists of the file, and the most entries of one list that are read and
// written.
enum : int {
    VEXA_POWER_ON_LIST = 0,
    VEXA_POWER_OFF_LIST = 1,
    VEXA_POWER_SCHED_MAX = 100,
};

// Error codes of the power schedule.
enum : int {
    VEXA_POWER_ERR_OPEN = 0x0900, // a file or the driver device cannot be opened
    VEXA_POWER_ERR_BAD_ARGUMENT = 0x0D00,
    VEXA_POWER_ERR_NO_LAN_PORT = 0x2A00, // the model reports no LAN port
};

extern "C" {

// One schedule entry: weekdays bit 0 Sunday .. bit 6 Saturday.
typedef struct _tag_VEXA_POWER_SCHED {
    uint8_t enabled; // 1 enabled, 0 disabled
    uint8_t weekdays;
    uint8_t hour;
    uint8_t minute;
} VEXA_POWER_SCHED;

// The power-on request of the driver device (UTC times).
typedef VPLAT_BIOS_AUTOPOWERON VEXA_AUTOPOWERON_HW;

// Reads at most iMax entries of a list (VEXA_POWER_ON_LIST, any other: the
// power-off list): their number, 0 when the file does not exist, -1 when it
// cannot be read or has no header of the list. Lines whose entry is out of
// range (an hour above 23, a minute above 59, a weekday mask beyond
// Saturday, an enabled byte other than 0 and 1) are passed over.
int VEXAAutoPowerConfGet(int iList, int iMax, VEXA_POWER_SCHED *pEntries);
// Writes the entries as that list and keeps the other list of the file:
// the number of entries written (both lists), or -1. A list of the file
// that cannot be read is kept as it stands, never emptied.
int VEXAAutoPowerConfSet(int iList, int iCount, const VEXA_POWER_SCHED *pEntries);
// Programs the hardware power-on from the enabled power-on entries: 0 or -1.
int VEXAAutoPowerOnSet(void);
// Sends a power-on request in local time to the driver device in UTC, and
// sets the front-panel indication: 0 or -1.
int VEXAAutoPowerOnHwSet(const VEXA_AUTOPOWERON_HW *pRequest);

// Sets the energy-saving mode: off while any LAN port wakes on LAN, or
// (where the hardware says so) while any power-on time is enabled. 0 or -1.
int VEXAModifyEupStatus(void);
// Sets (fOn non-zero) or clears the energy-saving bits of the super-I/O
// register: 0 or -1.
int VEXASuperIOEupControl(int fOn);
// The number of LAN ports of the model.
int VEXALanPortNumGet(void);
// 1 when wake-on-LAN is enabled on the interface, else 0.
int VEXANetWolIsEnabled(const char *szIfName);
}
