// External disk ports: which kind of port a disk is plugged into, the disks
// of one port kind, and the disks that expansion units report.
#pragma once

#include "vlibc/list.h"

// Error codes of the external-port functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_EXTERNAL_PORT_LIST_FULL = 0xBE00, // the disk names do not fit the caller's buffer
};

// DISK_PORT_TYPE: the kind of port of a disk.
enum {
    DISK_PORT_UNKNOWN = 0,
    DISK_PORT_INTERNAL = 1,
    DISK_PORT_ESATA = 2,
    DISK_PORT_EUNIT = 3, // an eSATA-letter disk that an expansion unit lists
    DISK_PORT_USB = 4,
    DISK_PORT_BOOT = 5, // "vexaboot"
    DISK_PORT_ISD = 6,
    DISK_PORT_CACHE = 7,
    DISK_PORT_OTHER = 8,
};
typedef int DISK_PORT_TYPE;

extern "C" {

// The port type of a disk or partition path, with or without "/dev/".
DISK_PORT_TYPE VEXAExternalDiskPortCheck(const char *szDevPath);
// The port type of a disk name ("sd" or "isd" and letters).
DISK_PORT_TYPE VEXAExternalDiskPortTypeGet(const char *szDiskName);
// Pushes the names (without "/dev/") of the disks of that type, then sorts
// the list in byte order; 0, or -1.
int VEXAExternalDiskPortEnum(DISK_PORT_TYPE type, VLIBC_SZ_LIST **ppList);
// 0 with the bare names of all expansion-unit disks, each followed by a
// space; -1 when none was found or on failure.
int VEXAExternalDiskPortEnumEunit(int blOpenTest, char *szBuf, int cbBuf);
}
