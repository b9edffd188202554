// The share rights map "/usr/vexa/etc/share_right.map": a copy of the
// Samba section of every share that is, or may be, on an external device,
// so that its rights come back with the device. A share on a USB or eSATA
// volume is filed under its device's GUID: its data section is named by the
// GUID and a section named after the share points to it.
#pragma once

#include "vexa/share.h"

extern "C" {

// Brings the map up to date after the share of szOldName changed (pShare:
// the share as it is now, NULL when only the name is known; szGuid: the
// device's GUID, or NULL to keep the one the map holds). 0 when the map is
// up to date or the share is not one it keeps; -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_NOT_FOUND no
// section of the share in smb.conf, VLIBC_ERR_OPEN map not made, or the section
// functions' codes).
int VEXAShareMapSet(const char *szOldName, const VEXA_SHARE *pShare, const char *szGuid);
// 1 when a share of that name may lie on an external device (its name
// kind, or a platform with expansion units), else 0 (also for NULL); the
// name kind in *pType when asked.
int ShareNameMayBeExternal(const char *szName, int *pType);
}
